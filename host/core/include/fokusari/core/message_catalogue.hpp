// SPDX-License-Identifier: MIT
#pragma once

// A compiled gettext catalogue (the .mo format) of the host's own texts. The program
// carries one per language; they are still read as outside input, every count, offset
// and length checked against the bytes, so a damaged one is refused or loses entries
// instead of reading past its end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

// Far more than the host's texts need; a catalogue beyond these is not one of ours.
inline constexpr std::size_t max_catalogue_bytes = 256 * 1024;
inline constexpr std::uint32_t max_catalogue_messages = 4096;

class MessageCatalogue {
public:
    // Reads the .mo bytes (either byte order). Refused: a wrong magic number or revision,
    // a table or string outside the bytes, too many messages. Left out: the header
    // entry, plural entries, empty translations and text that is not UTF-8.
    static std::expected<MessageCatalogue, std::string> parse(std::string_view bytes);

    // The translation of `source`, or nothing when the catalogue lacks it.
    std::optional<std::string_view> find(std::string_view source) const;
    std::size_t size() const { return m_texts.size(); }

private:
    std::map<std::string, std::string, std::less<>> m_texts;
};

} // namespace fokusari::core
