// SPDX-License-Identifier: MIT
#include "fokusari/core/request_path.hpp"

#include "fokusari/core/app_origin.hpp"
#include "fokusari/core/hex_digit.hpp"

#include <algorithm>
#include <cstdint>

namespace fokusari::core {

namespace {

    // UTF-8 form of U+FFFD. It is three bytes long, so replacing a single bad byte makes the text
    // longer.
    constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

    bool in_range(std::uint8_t byte, std::uint8_t low, std::uint8_t high)
    {
        return byte >= low && byte <= high;
    }

} // namespace

// The query and fragment are cut before decoding, so an escaped "%3F" stays part of the name:
// "/a%3Fb?x" gives "a?b".
std::string asset_path_of(std::string_view url, std::string_view origin)
{
    url = url.substr(0, url.find_first_of("?#"));

    // A URL for which below_app_origin has no value continues as an empty path and ends as
    // "index.html", just like the root.
    std::string_view path = below_app_origin(url, origin).value_or("");
    // One slash at most is dropped, and before decoding, so a trailing "%2F" survives.
    if (path.ends_with('/'))
        path.remove_suffix(1);

    // UTF-8 can only be judged after decoding, because the escapes may produce bytes of 0x80 and
    // above.
    std::string decoded = percent_decode(path);
    // Almost every path is ASCII and needs no second pass.
    if (std::ranges::any_of(decoded, [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; }))
        decoded = to_valid_utf8(decoded);
    if (decoded.empty())
        return "index.html";
    // Makes the path relative: "/css/a.css" becomes "css/a.css".
    decoded.erase(0, 1);
    return decoded;
}

// Decodes in one pass and never rescans its output, so "%2541" becomes "%41", not "A". A malformed
// escape such as "%zz" is copied as it stands.
std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text; a trailing "%4" is kept literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // Together with the loop's own step this passes all three characters of the
                // escape.
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string to_valid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }

        // Allowed range of the second byte and the length, after the Unicode table of
        // well-formed sequences; later bytes are always 80..BF.
        std::size_t length = 0;
        std::uint8_t second_low = 0x80, second_high = 0xBF;
        if (in_range(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            second_low = 0xA0;
        } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            second_high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            second_low = 0x90;
        } else if (in_range(lead, 0xF1, 0xF3)) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            second_high = 0x8F;
        }
        // Leads 80..C1 and F5..FF end up here; none of them can start a sequence.
        if (length == 0) {
            out += replacement_character;
            ++i;
            continue;
        }

        // One replacement for the maximal prefix that could still have become valid.
        std::size_t valid = 1;
        while (valid < length && i + valid < bytes.size()) {
            auto byte = static_cast<std::uint8_t>(bytes[i + valid]);
            bool ok
                = valid == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
            if (!ok)
                break;
            ++valid;
        }
        if (valid == length)
            out.append(bytes.substr(i, length));
        else
            out += replacement_character;
        // The byte that broke a sequence is not consumed: E2 82 41 gives one replacement and then
        // "A". As valid is at least 1, the loop always advances.
        i += valid;
    }
    return out;
}

// Joins the segments with single slashes: "a//./b\c" becomes "/a/b/c". A ".." segment is kept like
// any other name.
std::string bundle_key_of(std::string_view path)
{
    std::string key;
    key.reserve(path.size() + 1);
    std::size_t start = 0;
    // The bound is inclusive; setting start to size + 1 after the last segment ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key.push_back('/');
            key.append(segment);
        }
        start = end + 1;
    }
    if (key.empty())
        key.push_back('/');
    return key;
}

} // namespace fokusari::core
