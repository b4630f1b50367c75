// SPDX-License-Identifier: MIT
#include "fokusari/core/request_path.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    using namespace std::string_literals;

    // Pins down the string steps between a requested URL and a key into the bundle: taking the
    // path out of the URL, decoding percent escapes, repairing text that is not valid UTF-8, and
    // normalising separators. Malformed input is never an error in these tables; each step returns
    // a defined string for it. This constant is U+FFFD in UTF-8, the mark left where bytes could
    // not be decoded.
    const std::string fffd = "\xEF\xBF\xBD";

    TEST(RequestPath, AssetPathOfUrl)
    {
        const std::pair<std::string_view, std::string> cases[] = {
            { "fokusari://app", "index.html" },
            { "fokusari://app/", "index.html" },
            { "fokusari://app/a/b.js?q#f", "a/b.js" },
            { "fokusari://app/a//", "a/" }, // only one trailing "/" goes
            { "fokusari://app/%2F", "/" }, // an encoded trailing "/" is not removed
            { "fokusari://app/%2F%2F", "//" },
            { "fokusari://app/%41%62%7e", "Ab~" },
            { "fokusari://apple/a.js", "index.html" },
            { "FOKUSARI://app/a.js", "index.html" },
            { "other://app/a.js", "index.html" },
        };
        for (const auto& [url, path] : cases) {
            SCOPED_TRACE(url);
            EXPECT_EQ(asset_path_of(url, "fokusari://app"), path);
        }
    }

    TEST(RequestPath, PercentDecodingKeepsMalformedEscapes)
    {
        // A "%" without two hex digits after it is kept and the scan moves on by one character: in
        // "%%41" the first "%" stays and "%41" becomes "A". The expected NUL needs the s suffix,
        // as "\0" alone would make an empty string.
        const std::pair<std::string_view, std::string> cases[] = {
            { "a%20b", "a b" },
            { "%2e%2E", ".." },
            { "%zz", "%zz" },
            { "%4", "%4" },
            { "%", "%" },
            { "100%", "100%" },
            { "%%41", "%A" },
            { "%00", "\0"s },
            { "%C3%A9", "\xC3\xA9" },
        };
        for (const auto& [in, out] : cases) {
            SCOPED_TRACE(in);
            EXPECT_EQ(percent_decode(in), out);
        }
    }

    TEST(RequestPath, InvalidUtf8BecomesReplacementCharacters)
    {
        // A cut-off but so far valid sequence counts as one error, so three bytes of a four-byte
        // character give one mark. When the second byte can never follow the first, each byte is
        // an error of its own: E0 80 80 gives three marks. The byte after a broken sequence is
        // looked at afresh, which saves the "(" in C3 28.
        const std::pair<std::string, std::string> cases[] = {
            { "plain ascii", "plain ascii" },
            { "caf\xC3\xA9", "caf\xC3\xA9" },
            { "\xF0\x9F\x8D\x85", "\xF0\x9F\x8D\x85" }, // four bytes
            { "\xC3\x28", fffd + "(" },
            { "\xC3", fffd },
            { "\xF0\x9F\x8D", fffd }, // a truncated sequence is one replacement
            { "\xF0\x9F\x8D"
              "a",
                fffd + "a" },
            { "\x80", fffd },
            { "\xC0\xAF", fffd + fffd }, // overlong
            { "\xE0\x80\x80", fffd + fffd + fffd }, // overlong
            { "\xED\xA0\x80", fffd + fffd + fffd }, // surrogate
            { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd }, // above U+10FFFF
            { "\xFF"
              "a",
                fffd + "a" },
        };
        for (const auto& [in, out] : cases) {
            SCOPED_TRACE(in);
            EXPECT_EQ(to_valid_utf8(in), out);
        }
    }

    TEST(RequestPath, BundleKeyOfPath)
    {
        // Both kinds of slash separate segments, and empty or "." segments vanish, as do trailing
        // separators. ".." is kept as an ordinary segment and never climbs, so "a/../b" does not
        // become "/b". Only a segment that is exactly "." goes; "..." and ".hidden" stay.
        const std::pair<std::string_view, std::string_view> cases[] = {
            { "sounds/end.mp3", "/sounds/end.mp3" },
            { "/sounds/end.mp3", "/sounds/end.mp3" },
            { "sounds//end.mp3", "/sounds/end.mp3" },
            { "sounds/./end.mp3", "/sounds/end.mp3" },
            { "sounds\\end.mp3", "/sounds/end.mp3" },
            { "\\sounds\\\\end.mp3\\", "/sounds/end.mp3" },
            { "./sounds/.", "/sounds" },
            { "a/../b", "/a/../b" },
            { "../../etc/passwd", "/../../etc/passwd" },
            { "docs/", "/docs" },
            { "...", "/..." },
            { ".hidden", "/.hidden" },
            { "", "/" },
            { "/", "/" },
            { "index.html", "/index.html" },
        };
        for (auto [path, key] : cases) {
            SCOPED_TRACE(path);
            EXPECT_EQ(bundle_key_of(path), key);
        }
    }

} // namespace
} // namespace fokusari::core
