// SPDX-License-Identifier: MIT
#include "fokusari/core/media_type.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    using namespace std::string_literals;

    // A ZIP file whose first member is `name`, followed by `rest`.
    std::string zip_with(std::string_view name, std::string_view rest = {})
    {
        // Builds a local file header by hand: 4 signature bytes and 22 zeros make 26, the offset
        // where ZIP stores the name's length. The s suffix keeps NUL bytes that a plain C string
        // would lose.
        std::string header = "PK\x03\x04"s + std::string(22, '\0');
        // The length is two bytes, low byte first. Only the low one is filled in, so a name must
        // stay below 256 bytes.
        header += static_cast<char>(name.size());
        header += '\0';
        // A zero extra-field length puts the name at offset 30 and `rest` straight after it: with
        // "mimetype", 8 bytes long, `rest` starts at offset 38.
        header += "\0\0"s;
        return header + std::string(name) + std::string(rest);
    }

    TEST(MediaType, RecognisesKindsBySignature)
    {
        struct Case {
            std::string bytes;
            std::optional<std::string_view> type;
        };
        // Some literals are split because a hex escape swallows every hex digit after it: "\x1C"
        // followed directly by "ftyp" would take in the "f", and "\x7F" the "E" of "ELF". The s
        // suffix applies to the joined literal and keeps its NULs. The near misses matter as much
        // as the hits: "<bodyguard>" only begins like a body tag, "BMW" only like a bitmap, and
        // "\x89PN" stops short of the full PNG signature.
        const Case cases[] = {
            { "\x89PNG\r\n\x1A\n...."s, "image/png" },
            { "\0\0\x01\0\x01\0"s, "image/vnd.microsoft.icon" },
            { "\0\0\0\x1C"
              "ftypM4A \0\0\0\0"s,
                "audio/m4a" },
            { "\0\0\0\x1C"
              "ftypisom\0\0\0\0"s,
                "video/mp4" },
            { "\0\0\0\x1C"
              "ftypqt  \0\0\0\0"s,
                "video/quicktime" },
            { "ID3\x04\0"s, "audio/mpeg" },
            { "\xFF\xFB\x90\x64"s, "audio/mpeg" },
            { "\0\x01\0\0\0\x0F"s, "application/font-sfnt" },
            { "OTTO\0\x0A"s, "application/font-sfnt" },
            { "wOF2\0\x01"s, "application/font-woff2" },
            { "\xFF\xD8\xFF\xE0"s, "image/jpeg" },
            { "GIF89a", "image/gif" },
            { "RIFF\0\0\0\0WEBPVP8 "s, "image/webp" },
            { "RIFF\0\0\0\0WAVEfmt "s, "audio/x-wav" },
            { "OggS\0"s, "audio/ogg" },
            { "\x7F"
              "ELF\x02"s,
                "application/x-executable" },
            { "%PDF-1.7", "application/pdf" },
            { "\x1F\x8B\x08\0"s, "application/gzip" },
            // Kinds checked earlier win: e-books and office files are ZIP files too.
            { zip_with("mimetype", "application/epub+zip"), "application/epub+zip" },
            { zip_with("mimetype", "application/vnd.oasis.opendocument.text"),
                "application/vnd.oasis.opendocument.text" },
            { zip_with("word/document.xml"),
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
            { zip_with("readme.txt"), "application/zip" },
            // Text kinds come last.
            { "<!DOCTYPE html><html>", "text/html" },
            { " \r\n\t<!doctype HTML>", "text/html" },
            { "<html lang=\"en\">", "text/html" },
            { "<!-- note -->", "text/html" },
            { "<bodyguard>", std::nullopt },
            { "<?xml version=\"1.0\"?>", "text/xml" },
            { "#!/bin/sh\n", "text/x-shellscript" },
            { "#!AMR\n", "audio/amr" },
            // Scripts, style sheets and plain text have no signature.
            { "(()=>{})();", std::nullopt },
            { "\"use strict\";var a=1", std::nullopt },
            { "@font-face{font-family:x}", std::nullopt },
            { "BMW is a car", std::nullopt },
            { "", std::nullopt },
            { "\x89PN"s, std::nullopt },
        };
        for (const Case& c : cases) {
            // The first 24 bytes are enough to tell the cases apart in a failure message, and
            // substr accepts strings shorter than that, the empty one included.
            SCOPED_TRACE("bytes: " + c.bytes.substr(0, 24));
            EXPECT_EQ(media_type_by_signature(c.bytes), c.type);
        }
    }

    TEST(MediaType, MapsExtensionsAndDefaultsToHtml)
    {
        // Only what follows the last "." counts, and its case is ignored: "archive.tar.gz" is
        // looked up as "gz", which is not listed, and gets the HTML default. "font.ttf" gets it
        // too, although the font's bytes would be recognised by signature. A path that ends in "."
        // or is empty has no extension and also falls to HTML.
        const std::pair<std::string_view, std::string_view> cases[] = {
            { "data.bin", "application/octet-stream" },
            { "a/b/style.css", "text/css" },
            { "table.csv", "text/csv" },
            { "page.html", "text/html" },
            { "favicon.ico", "image/vnd.microsoft.icon" },
            { "app.js", "text/javascript" },
            { "module.mjs", "text/javascript" },
            { "data.json", "application/json" },
            { "data.jsonld", "application/ld+json" },
            { "letter.rtf", "application/rtf" },
            { "icon.svg", "image/svg+xml" },
            { "clip.mp4", "video/mp4" },
            { "STYLE.CSS", "text/css" },
            { "archive.tar.gz", "text/html" },
            { "font.ttf", "text/html" },
            { "index", "text/html" },
            { "js", "text/javascript" }, // no "." at all: the whole path is the extension
            { "v1.2/readme", "text/html" },
            { "trailing.", "text/html" },
            { "", "text/html" },
        };
        for (auto [path, type] : cases) {
            SCOPED_TRACE(path);
            EXPECT_EQ(media_type_by_extension(path), type);
        }
    }

    TEST(MediaType, SignatureBeforeExtensionButNeverForSvg)
    {
        const std::string png = "\x89PNG\r\n\x1A\n...."s;
        // The bytes outrank the name here: a PNG stays a PNG under a script's name, and an HTML
        // page returned for a missing style sheet is still reported as HTML.
        EXPECT_EQ(media_type_of("image.js", png), "image/png");
        EXPECT_EQ(media_type_of("missing.css", "<!DOCTYPE html>"), "text/html");
        // Script text has no signature, so the extension is the fallback that settles the type.
        EXPECT_EQ(media_type_of("app.js", "(()=>{})();"), "text/javascript");
        // For ".svg" the extension decides without regard to the bytes. An SVG that opens with an
        // XML declaration has the signature of "text/xml", so asking the signature first would
        // give it the wrong type.
        EXPECT_EQ(media_type_of("icon.svg", png), "image/svg+xml");
        EXPECT_EQ(media_type_of("icon.svg", "<?xml version=\"1.0\"?>"), "image/svg+xml");
    }

} // namespace
} // namespace fokusari::core
