// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace fokusari::core {

// The asset path of a request URL: query and fragment cut off, the path below `origin`
// (empty for any other origin, after app_origin.hpp), one trailing "/" removed, percent-decoded,
// and the leading "/" removed; "index.html" when nothing is left.
std::string asset_path_of(std::string_view url, std::string_view origin);

// Percent-decodes `text`; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The bundle key of a path: "/" followed by its segments (split at "/" and "\"), with
// empty and "." segments dropped and ".." kept. "sounds\\end.mp3" -> "/sounds/end.mp3".
std::string bundle_key_of(std::string_view path);

} // namespace fokusari::core
