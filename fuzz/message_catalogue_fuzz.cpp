// SPDX-License-Identifier: MIT
// Bytes read as a catalogue of the host's texts. Besides not crashing: a catalogue that
// is read holds no more messages than its bound, and each one found is UTF-8 and not empty.

#include "fokusari/core/message_catalogue.hpp"
#include "fokusari/core/request_path.hpp"
#include "require.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace fokusari::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto catalogue
        = MessageCatalogue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!catalogue)
        return 0;
    require(catalogue->size() <= max_catalogue_messages);
    for (auto source : { "Start break", "Skip", "", "{minutes} min" }) {
        auto text = catalogue->find(source);
        require(!text || (!text->empty() && to_valid_utf8(*text) == *text));
    }
    return 0;
}
