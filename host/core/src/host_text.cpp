// SPDX-License-Identifier: MIT
#include "fokusari/core/host_text.hpp"

#include <algorithm>

namespace fokusari::core {
namespace {

    // Turns English source texts into the chosen language and fills named values into them. The
    // catalogue sits in one static, created on first use: use_host_catalogue replaces it and both
    // forms of tr read it. Without a catalogue, or without an entry for the text, the source
    // itself comes back.
    std::optional<MessageCatalogue>& chosen_catalogue()
    {
        static std::optional<MessageCatalogue> catalogue;
        return catalogue;
    }

} // namespace

void use_host_catalogue(std::optional<MessageCatalogue> catalogue)
{
    chosen_catalogue() = std::move(catalogue);
}

std::string tr(std::string_view source)
{
    const auto& catalogue = chosen_catalogue();
    if (catalogue) {
        if (auto text = catalogue->find(source))
            return std::string(*text);
    }
    return std::string(source);
}

std::string tr(std::string_view source, TextValues values)
{
    auto text = tr(source);
    std::string filled;
    filled.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        auto open = text.find('{', at);
        auto close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            filled.append(text, at);
            break;
        }
        // In "a {b {n}" the first name is "b {n"; when no value has it, only its brace is copied
        // and the next round finds "n".
        std::string_view name(text.data() + open + 1, close - open - 1);
        auto value = std::ranges::find(values, name, &TextValues::value_type::first);
        filled.append(text, at, open - at);
        if (value != values.end()) {
            // The value goes in as it is and is not searched for placeholders.
            filled.append(value->second);
            at = close + 1;
        } else {
            // Not a placeholder of this text: kept as written, and the search goes on
            // after its brace.
            filled.push_back('{');
            at = open + 1;
        }
    }
    return filled;
}

} // namespace fokusari::core
