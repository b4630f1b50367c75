// SPDX-License-Identifier: MIT
#include "fokusari/core/asset_service.hpp"

#include "fokusari/core/media_type.hpp"
#include "fokusari/core/request_path.hpp"

#include <utility>

namespace fokusari::core {

namespace {

    // The path comes from the page; control characters are escaped so that the warning
    // stays one line and cannot forge others or drive a terminal.
    std::string printable(std::string_view text)
    {
        constexpr char digits[] = "0123456789abcdef";
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out.push_back(digits[byte >> 4]);
                out.push_back(digits[byte & 0xF]);
            } else {
                out.push_back(c);
            }
        }
        return out;
    }

} // namespace

AssetService::AssetService(
    const AssetBundle& bundle, std::string origin, std::function<void(std::string_view)> warn_line)
    : m_bundle(bundle)
    , m_origin(std::move(origin))
    , m_warn_line(std::move(warn_line))
{
}

std::optional<AssetResponse> AssetService::answer(std::string_view url) const
{
    const std::string asset_path = asset_path_of(url, m_origin);

    // A missing entry and one that does not decode both fall through to the next form.
    auto load = [&](std::string_view path) -> std::optional<std::string> {
        const AssetEntry* entry = m_bundle.find(bundle_key_of(path));
        return entry ? decode_entry(*entry) : std::nullopt;
    };

    std::optional<std::string> body = load(asset_path);
    if (!body) {
        if (m_warn_line) {
            std::string shown = printable(asset_path);
            m_warn_line("asset not found: \"" + shown + "\"; trying \"" + shown + ".html\"");
        }
        body = load(asset_path + ".html");
    }
    if (!body)
        body = load(asset_path + "/index.html");
    if (!body)
        body = load("index.html");
    if (!body)
        return std::nullopt;

    AssetResponse response;
    response.content_type = media_type_of(asset_path, *body);
    response.allow_origin = m_origin;
    response.body = std::move(*body);
    return response;
}

} // namespace fokusari::core
