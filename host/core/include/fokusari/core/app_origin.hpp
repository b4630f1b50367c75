// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace fokusari::core {

// The one rule for what lies under the app origin, used both to serve assets and to
// allow navigations. `origin` is "scheme://host" with no trailing "/".
//
// The text must start with the origin exactly and go on with nothing, "/", "?" or "#".
// The web engine hands over URIs it has normalised (a lower-case scheme, an empty port
// or user dropped) but keeps a custom scheme's host as written: "fokusari://%61pp" is
// another origin with storage of its own, and "fokusari://APP" a spelling the page never
// uses. Both are refused, as is anything with a user or a port; a parser that decodes
// the host would let the first in.

// The rest of `uri` after the origin ("", "/a.js", "?q", "#f"); nullopt when `uri` is
// not under the origin.
std::optional<std::string_view> below_app_origin(std::string_view uri, std::string_view origin);

inline bool is_app_origin_uri(std::string_view uri, std::string_view origin)
{
    return below_app_origin(uri, origin).has_value();
}

} // namespace fokusari::core
