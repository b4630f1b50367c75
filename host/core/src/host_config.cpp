// SPDX-License-Identifier: MIT
#include "fokusari/core/host_config.hpp"

#include <limits>

#ifndef FOKUSARI_VERSION
#error "FOKUSARI_VERSION must be defined by the build (the project's version)"
#endif

namespace fokusari::core {

namespace {

    constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

    constexpr bool is_identifier_char(char c)
    {
        return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    }

    constexpr std::expected<int, std::string> parse_number(
        std::string_view text, std::string_view what)
    {
        if (text.empty())
            return std::unexpected("missing " + std::string(what) + " number");
        for (char c : text) {
            if (!is_digit(c))
                return std::unexpected(
                    std::string(what) + " is not a number: \"" + std::string(text) + "\"");
        }
        if (text.size() > 1 && text.front() == '0')
            return std::unexpected(
                std::string(what) + " has a leading zero: \"" + std::string(text) + "\"");
        long long value = 0;
        for (char c : text) {
            value = value * 10 + (c - '0');
            if (value > std::numeric_limits<int>::max())
                return std::unexpected(
                    std::string(what) + " is too large: \"" + std::string(text) + "\"");
        }
        return static_cast<int>(value);
    }

    // Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones in a pre-release
    // may not have leading zeros.
    constexpr std::optional<std::string> identifiers_error(
        std::string_view text, std::string_view what, bool numeric_without_leading_zero)
    {
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find('.', start);
            std::string_view identifier = text.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (identifier.empty())
                return "empty " + std::string(what) + " identifier";
            bool numeric = true;
            for (char c : identifier) {
                if (!is_identifier_char(c))
                    return "invalid character in " + std::string(what) + ": \""
                        + std::string(identifier) + "\"";
                numeric = numeric && is_digit(c);
            }
            if (numeric_without_leading_zero && numeric && identifier.size() > 1
                && identifier.front() == '0')
                return std::string(what) + " identifier has a leading zero: \""
                    + std::string(identifier) + "\"";
            if (end == std::string_view::npos)
                return std::nullopt;
            start = end + 1;
        }
    }

    constexpr std::expected<SemanticVersion, std::string> parse(std::string_view text)
    {
        SemanticVersion version;
        std::string_view core = text;
        if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
            version.build = std::string(core.substr(plus + 1));
            if (auto error = identifiers_error(version.build, "build", false))
                return std::unexpected(*error);
            core = core.substr(0, plus);
        }
        if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
            version.pre_release = std::string(core.substr(dash + 1));
            if (auto error = identifiers_error(version.pre_release, "pre-release", true))
                return std::unexpected(*error);
            core = core.substr(0, dash);
        }

        std::size_t first_dot = core.find('.');
        std::size_t second_dot
            = first_dot == std::string_view::npos ? first_dot : core.find('.', first_dot + 1);
        if (second_dot == std::string_view::npos)
            return std::unexpected("expected MAJOR.MINOR.PATCH, got \"" + std::string(text) + "\"");
        auto major = parse_number(core.substr(0, first_dot), "major");
        if (!major)
            return std::unexpected(major.error());
        auto minor = parse_number(core.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
        if (!minor)
            return std::unexpected(minor.error());
        auto patch = parse_number(core.substr(second_dot + 1), "patch");
        if (!patch)
            return std::unexpected(patch.error());
        version.major = *major;
        version.minor = *minor;
        version.patch = *patch;
        return version;
    }

    // The product's version comes from the build; a text that does not parse stops the build.
    constexpr std::string_view product_version = FOKUSARI_VERSION;
    static_assert(
        parse(product_version).has_value(), "the project version is not a semantic version");

} // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text)
{
    return parse(text);
}

HostConfig make_host_config()
{
    WindowSettings main_window;
    main_window.label = "main";
    main_window.page = "index.html";
    main_window.title = "Fokusari | by Kelvane";
    main_window.client_size = { 1280.0, 900.0 };
    // The page's first colour (its loading overlay in a focus period's theme), so that
    // the frames before the first paint are not a light flash.
    main_window.background = Rgb { 0x0d, 0x04, 0x04 };
    // The remaining fields keep their defaults, which are this window's values:
    // default placement, not centred, no size limits, resizable, not full screen,
    // focused, opaque, not maximized, visible, decorated, not on top, in the taskbar,
    // file drops taken by the host, the system's theme and the web view's user agent.

    HostConfig config;
    config.product_name = "Fokusari";
    config.version = *parse(product_version);
    config.identifier = "com.fokusari.dev";
    config.windows.push_back(std::move(main_window));
    config.app_scheme = "fokusari";
    config.app_host = "app";
    config.app_origin = config.app_scheme + "://" + config.app_host;
    config.window_icon_key = "/icon-256x256.png";
    return config;
}

} // namespace fokusari::core
