// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace fokusari::core {

// The media type recognised from the leading bytes, checking executables, e-books,
// images, video, audio, fonts, office documents, archives and last text kinds (HTML,
// XML, shell scripts), in that order. nullopt when no kind matches.
std::optional<std::string_view> media_type_by_signature(std::string_view bytes);

// The media type for the text after the last "." of `path` (the whole path if it has
// none); "text/html" for anything not in the table.
std::string_view media_type_by_extension(std::string_view path);

// The answer's media type: by signature unless the path ends with ".svg" (SVG is text
// and would be taken for XML or HTML), otherwise by extension.
std::string_view media_type_of(std::string_view asset_path, std::string_view bytes);

} // namespace fokusari::core
