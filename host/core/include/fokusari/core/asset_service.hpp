// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/asset_bundle.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

// What the web view gets back for one request. The two header values are the only
// headers to send: "Content-Type" and "Access-Control-Allow-Origin".
struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::string allow_origin;
    std::string body;
};

// Turns a request URL under the app origin into a bundle entry and its answer. A pure
// function of the URL text and the bundle; it never touches the file system, so no
// path (".." included) can reach anything outside the bundle's fixed table.
class AssetService {
public:
    // origin: scheme and host with no trailing "/", e.g. "fokusari://app".
    // warn_line: receives one diagnostic line (without a newline) when a path is not
    // found as requested and its ".html" form is tried; the host writes it to stderr.
    AssetService(const AssetBundle& bundle, std::string origin,
        std::function<void(std::string_view)> warn_line);

    // nullopt only when not even "/index.html" can be produced (missing or corrupt).
    std::optional<AssetResponse> answer(std::string_view url) const;

private:
    const AssetBundle& m_bundle;
    std::string m_origin;
    std::function<void(std::string_view)> m_warn_line;
};

} // namespace fokusari::core
