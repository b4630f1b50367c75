// SPDX-License-Identifier: MIT
#include "fokusari/core/message_catalogue.hpp"

#include "fokusari/core/request_path.hpp"

namespace fokusari::core {
namespace {

    constexpr std::uint32_t magic = 0x950412de;
    constexpr std::uint32_t magic_swapped = 0xde120495;
    constexpr std::size_t header_bytes = 28;
    constexpr std::size_t table_entry_bytes = 8;

    class Reader {
    public:
        explicit Reader(std::string_view bytes)
            : m_bytes(bytes)
        {
        }

        void set_swapped(bool swapped) { m_swapped = swapped; }

        // The 32-bit word at `at`; none when it does not lie within the bytes.
        std::optional<std::uint32_t> word(std::size_t at) const
        {
            if (at > m_bytes.size() || m_bytes.size() - at < 4)
                return std::nullopt;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                auto byte = static_cast<std::uint8_t>(m_bytes[at + (m_swapped ? i : 3 - i)]);
                value = (value << 8) | byte;
            }
            return value;
        }

        // The string of the table entry at `at`: its length and offset, and the NUL the
        // format puts after it, all within the bytes.
        std::optional<std::string_view> string(std::size_t at) const
        {
            auto length = word(at);
            auto offset = word(at + 4);
            if (!length || !offset || *offset > m_bytes.size()
                || m_bytes.size() - *offset <= *length || m_bytes[*offset + *length] != '\0')
                return std::nullopt;
            return m_bytes.substr(*offset, *length);
        }

    private:
        std::string_view m_bytes;
        bool m_swapped = false;
    };

    bool is_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

} // namespace

std::expected<MessageCatalogue, std::string> MessageCatalogue::parse(std::string_view bytes)
{
    if (bytes.size() > max_catalogue_bytes)
        return std::unexpected(
            "the catalogue is larger than " + std::to_string(max_catalogue_bytes) + " bytes");
    if (bytes.size() < header_bytes)
        return std::unexpected("the catalogue is shorter than its header");
    Reader reader(bytes);
    // The magic number is read little-endian first; read the other way, the file was
    // written on a machine of the other byte order.
    auto first = reader.word(0);
    if (first == magic_swapped) {
        reader.set_swapped(true);
    } else if (first != magic) {
        return std::unexpected("the catalogue does not begin as a .mo file");
    }
    auto revision = reader.word(4);
    auto count = reader.word(8);
    auto originals = reader.word(12);
    auto translations = reader.word(16);
    // Major revision 1 adds strings that depend on the system; the host's have none.
    if (!revision || (*revision >> 16) != 0)
        return std::unexpected("the catalogue's revision is not known");
    if (!count || *count > max_catalogue_messages)
        return std::unexpected("the catalogue holds too many messages");
    for (auto table : { originals, translations }) {
        if (!table || *table > bytes.size() || (bytes.size() - *table) / table_entry_bytes < *count)
            return std::unexpected("a table of the catalogue lies outside it");
    }

    MessageCatalogue catalogue;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto source = reader.string(*originals + std::size_t { i } * table_entry_bytes);
        auto text = reader.string(*translations + std::size_t { i } * table_entry_bytes);
        if (!source || !text)
            return std::unexpected("message " + std::to_string(i) + " lies outside the catalogue");
        // The header (an empty source) and plural forms (NUL-separated) are not texts
        // the host looks up; a text that is empty or not UTF-8 is left to the English.
        if (source->empty() || source->find('\0') != std::string_view::npos || text->empty()
            || text->find('\0') != std::string_view::npos || !is_utf8(*source) || !is_utf8(*text))
            continue;
        catalogue.m_texts.emplace(*source, *text);
    }
    return catalogue;
}

std::optional<std::string_view> MessageCatalogue::find(std::string_view source) const
{
    auto found = m_texts.find(source);
    if (found == m_texts.end())
        return std::nullopt;
    return found->second;
}

} // namespace fokusari::core
