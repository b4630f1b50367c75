// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fokusari::core {

struct SemanticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string pre_release; // without the leading "-"; empty when absent
    std::string build; // without the leading "+"; empty when absent

    bool operator==(const SemanticVersion&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre.release][+build]" (Semantic Versioning 2.0.0). The
// error text says what is wrong.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

enum class ColorTheme { Light, Dark };

struct Rgb {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;

    bool operator==(const Rgb&) const = default;
};

// One window, in logical (device-independent) pixels. Unset optionals mean "the
// system's default" (placement, theme, user agent) or "no limit" (sizes).
struct WindowSettings {
    std::string label;
    std::string page; // relative to the app origin
    std::string title;
    LogicalSize client_size; // the area the web view fills
    std::optional<LogicalPosition> position;
    bool centered = false;
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    bool resizable = true;
    bool fullscreen = false;
    bool focus = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool file_drop_enabled = true; // dropped files are taken by the host, not the page
    std::optional<ColorTheme> theme;
    std::optional<std::string> user_agent;
    // What the window and its web view show before the page paints; the toolkit's
    // (light) colours when unset.
    std::optional<Rgb> background;
};

// The host's whole configuration, fixed when the program is built.
struct HostConfig {
    std::string product_name;
    SemanticVersion version;
    std::string identifier; // names the data folder and the notification identity
    std::vector<WindowSettings> windows; // created at start, in order
    std::string app_scheme; // custom URI scheme the web view hands to the host
    std::string app_host;
    std::string app_origin; // app_scheme + "://" + app_host, no trailing "/"
    std::string window_icon_key; // bundle key of the 256 x 256 window icon (PNG)
    std::optional<std::string> content_security_policy; // none: pages are served unchanged
};

HostConfig make_host_config();

} // namespace fokusari::core
