// SPDX-License-Identifier: MIT
#pragma once

// The host's catalogues, compiled from po/<language>.po at build time and carried in the
// program, so it finds them wherever it runs from (the build folder or installed).

#include <span>
#include <string_view>

namespace fokusari::core {

struct EmbeddedCatalogue {
    std::string_view language; // a tag like "de" or "pt-BR"
    std::string_view bytes; // the .mo file, holding only the host's own texts
};

std::span<const EmbeddedCatalogue> host_catalogues();

} // namespace fokusari::core
