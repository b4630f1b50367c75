// SPDX-License-Identifier: MIT
#include "fokusari/core/media_type.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace fokusari::core {

namespace {

    using namespace std::string_view_literals;

    // Names an asset's media type from its bytes, or from its path when the bytes are not
    // recognised. media_type_of asks media_type_by_signature first, except for ".svg" paths, and
    // falls back to media_type_by_extension, which always has an answer. The signature lookup runs
    // one recogniser per family in a fixed order and the first match wins, so the order decides
    // where families share a container such as ZIP or RIFF. A returned type is usually a literal,
    // but office_document can return a slice of the input, so the result must not outlive the
    // bytes.
    bool has_at(std::string_view bytes, std::size_t offset, std::string_view signature)
    {
        return bytes.size() >= offset + signature.size()
            && bytes.substr(offset, signature.size()) == signature;
    }

    // A signature with a NUL in it needs the sv suffix, because a view made from a plain literal
    // ends at its first NUL.
    bool has_at_any(std::string_view bytes, std::size_t offset,
        std::initializer_list<std::string_view> signatures)
    {
        return std::ranges::any_of(
            signatures, [&](std::string_view s) { return has_at(bytes, offset, s); });
    }

    char ascii_lower(char c)
    {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    // Only ASCII letters are folded; other bytes must be equal as they stand.
    bool equals_ignoring_case(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
            return ascii_lower(x) == ascii_lower(y);
        });
    }

    // The ISO base media file's major brand ("ftyp" box first), or empty.
    std::string_view major_brand(std::string_view bytes)
    {
        // The box length fills bytes 0 to 3, "ftyp" bytes 4 to 7 and the brand bytes 8 to 11. The
        // empty result for other files equals none of the brands it is compared with.
        if (!has_at(bytes, 4, "ftyp") || bytes.size() < 12)
            return {};
        return bytes.substr(8, 4);
    }

    // Name of the first member of a ZIP file, or empty when the bytes are not one.
    std::string_view first_zip_member(std::string_view bytes)
    {
        // The fixed part of a local file header is 30 bytes, and the name follows it.
        if (!has_at(bytes, 0, "PK\x03\x04"sv) || bytes.size() < 30)
            return {};
        // The name's length is little-endian: bytes 08 00 give 8, as for "mimetype". The casts to
        // unsigned char keep a byte of 0x80 or more from being sign-extended where char is signed.
        auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[26]))
            | static_cast<std::size_t>(static_cast<unsigned char>(bytes[27])) << 8;
        // The length comes from the file and may point past the end, so it is cut to what is
        // there.
        return bytes.substr(30, std::min(length, bytes.size() - 30));
    }

    // ---- executables

    std::optional<std::string_view> executable(std::string_view b)
    {
        // Without sv this signature would be empty, and has_at finds an empty signature at the
        // start of every input.
        if (has_at(b, 0, "\0asm"sv))
            return "application/wasm";
        // The literal is split because E is a hex digit: in one piece the escape would run on into
        // it.
        if (has_at(b, 0,
                "\x7F"
                "ELF"))
            return "application/x-executable";
        if (has_at(b, 0, "MZ"))
            return "application/vnd.microsoft.portable-executable";
        // The 32-bit and 64-bit magic numbers, each in both byte orders.
        if (has_at_any(b, 0,
                { "\xFE\xED\xFA\xCE"sv, "\xFE\xED\xFA\xCF"sv, "\xCE\xFA\xED\xFE"sv,
                    "\xCF\xFA\xED\xFE"sv }))
            return "application/x-mach-binary";
        if (has_at(b, 0, "dex\n"))
            return "application/vnd.android.dex";
        return std::nullopt;
    }

    // ---- e-books

    std::optional<std::string_view> ebook(std::string_view b)
    {
        // The first member's content starts at 30 + 8 = 38 when its name is "mimetype" and no
        // extra field follows. It is readable there only if stored uncompressed. This has to run
        // before archive, which takes the same first bytes for a plain ZIP.
        if (first_zip_member(b) == "mimetype" && has_at(b, 38, "application/epub+zip"))
            return "application/epub+zip";
        if (has_at(b, 60, "BOOKMOBI"))
            return "application/x-mobipocket-ebook";
        return std::nullopt;
    }

    // ---- images

    std::optional<std::string_view> image(std::string_view b)
    {
        if (has_at(b, 0, "\xFF\xD8\xFF"))
            return "image/jpeg";
        if (has_at(b, 0, "\x89PNG\r\n\x1A\n"))
            return "image/png";
        if (has_at_any(b, 0, { "GIF87a", "GIF89a" }))
            return "image/gif";
        // RIFF is a shared container: bytes 4 to 7 hold a size, and the form type at 8 tells WebP
        // from the AVI and WAVE files that video and audio look for.
        if (has_at(b, 0, "RIFF") && has_at(b, 8, "WEBP"))
            return "image/webp";
        // Little-endian and big-endian TIFF. Without sv the second signature would shrink to "MM"
        // and match ordinary text.
        if (has_at_any(b, 0, { "II*\0"sv, "MM\0*"sv }))
            return "image/tiff";
        // "BM" alone is too likely as text; the header's reserved fields are zero.
        if (has_at(b, 0, "BM") && has_at(b, 6, "\0\0\0\0"sv))
            return "image/bmp";
        // The first three bytes are also those of the MPEG signatures in video; the fourth keeps
        // them apart.
        if (has_at(b, 0, "\0\0\x01\0"sv))
            return "image/vnd.microsoft.icon";
        std::string_view brand = major_brand(b);
        if (brand == "avif" || brand == "avis")
            return "image/avif";
        // Only the major brand counts; the compatible brands listed after it are not read.
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1")
            return "image/heif";
        // A JPEG XL file is either a bare codestream, with the two-byte mark, or a box container,
        // with the twelve-byte one.
        if (has_at(b, 0, "\xFF\x0A") || has_at(b, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv))
            return "image/jxl";
        if (has_at(b, 0, "\0\0\0\x0CjP  \r\n\x87\n"sv))
            return "image/jp2";
        if (has_at(b, 0, "8BPS"))
            return "image/vnd.adobe.photoshop";
        return std::nullopt;
    }

    // ---- video

    std::optional<std::string_view> video(std::string_view b)
    {
        std::string_view brand = major_brand(b);
        // Brands are four characters, padded with spaces, so the trailing spaces here are part of
        // the comparison.
        if (brand == "M4V " || brand == "M4VH" || brand == "M4VP")
            return "video/x-m4v";
        if (brand == "qt  ")
            return "video/quicktime";
        // The prefix covers the numbered brands, such as "3gp4" and "3gp5".
        if (brand.starts_with("3gp"))
            return "video/3gpp";
        // Only MPEG-4 video brands: "M4A " is audio and is recognised below.
        constexpr std::array mp4_brands
            = { "isom"sv, "iso2"sv, "iso3"sv, "iso4"sv, "iso5"sv, "iso6"sv, "mp41"sv, "mp42"sv,
                  "mp71"sv, "avc1"sv, "dash"sv, "mmp4"sv, "MSNV"sv, "F4V "sv, "f4v "sv };
        if (std::ranges::find(mp4_brands, brand) != mp4_brands.end())
            return "video/mp4";
        // Matroska and WebM share this EBML mark. The document type "webm" is looked for in the
        // first 64 bytes, and a file without it there counts as Matroska.
        if (has_at(b, 0, "\x1A\x45\xDF\xA3")) {
            bool webm = b.substr(0, 64).find("webm") != std::string_view::npos;
            return webm ? "video/webm" : "video/x-matroska";
        }
        if (has_at(b, 0, "RIFF") && has_at(b, 8, "AVI "))
            return "video/x-msvideo";
        if (has_at(b, 0, "FLV\x01"))
            return "video/x-flv";
        if (has_at_any(b, 0, { "\0\0\x01\xBA"sv, "\0\0\x01\xB3"sv }))
            return "video/mpeg";
        if (has_at(b, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"))
            return "video/x-ms-asf";
        return std::nullopt;
    }

    // ---- audio

    std::optional<std::string_view> audio(std::string_view b)
    {
        if (has_at(b, 0, "MThd"))
            return "audio/midi";
        // An MP3 file may begin with an ID3 tag or directly with a frame, whose first byte is
        // 0xFF.
        if (has_at_any(b, 0, { "ID3", "\xFF\xFB", "\xFF\xF3", "\xFF\xF2" }))
            return "audio/mpeg";
        if (has_at(b, 4, "ftypM4A"))
            return "audio/m4a";
        if (has_at(b, 0, "OggS"))
            return "audio/ogg";
        if (has_at(b, 0, "fLaC"))
            return "audio/x-flac";
        if (has_at(b, 0, "RIFF") && has_at(b, 8, "WAVE"))
            return "audio/x-wav";
        if (has_at(b, 0, "#!AMR\n"))
            return "audio/amr";
        // FORM is laid out like RIFF, with a size at 4 and the form type at 8.
        if (has_at(b, 0, "FORM") && has_at_any(b, 8, { "AIFF", "AIFC" }))
            return "audio/aiff";
        if (has_at_any(b, 0, { "\xFF\xF1", "\xFF\xF9" }))
            return "audio/aac";
        return std::nullopt;
    }

    // ---- fonts

    std::optional<std::string_view> font(std::string_view b)
    {
        if (has_at(b, 0, "wOFF"))
            return "application/font-woff";
        if (has_at(b, 0, "wOF2"))
            return "application/font-woff2";
        // The fifth byte is the high half of the big-endian table count, which is zero for a font
        // with fewer than 256 tables. It makes the four-byte version mark less likely to match by
        // chance.
        if (has_at_any(b, 0, { "\0\x01\0\0\0"sv, "OTTO\0"sv }))
            return "application/font-sfnt";
        return std::nullopt;
    }

    // ---- office documents

    std::optional<std::string_view> office_document(std::string_view b)
    {
        // The older Office formats share this container and are not told apart here.
        if (has_at(b, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return "application/x-ole-storage";

        // Must be tried before archive, which would call these documents plain ZIP files.
        std::string_view member = first_zip_member(b);
        if (member.empty())
            return std::nullopt;
        // OpenDocument stores its type as the first member, again at offset 38.
        if (member == "mimetype") {
            constexpr std::string_view prefix = "application/vnd.oasis.opendocument.";
            for (std::string_view kind : { "text"sv, "spreadsheet"sv, "presentation"sv }) {
                // The result is a slice of the input, cut after the kind: a file whose type ends
                // in "text-template" is reported as the one ending in "text".
                if (has_at(b, 38, prefix) && has_at(b, 38 + prefix.size(), kind))
                    return b.substr(38, prefix.size() + kind.size());
            }
            return std::nullopt;
        }
        // Office Open XML names its parts' folder in the first few members.
        std::string_view head = member == "[Content_Types].xml" || member.starts_with("_rels/")
            ? b.substr(0, 4096)
            : member;
        // ZIP headers hold member names uncompressed, so "word/document.xml" shows up in the raw
        // bytes although the contents are packed. When the first member is neither the content
        // types nor under "_rels/", only its own name is searched.
        if (head.find("word/") != std::string_view::npos)
            return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        if (head.find("xl/") != std::string_view::npos)
            return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        if (head.find("ppt/") != std::string_view::npos)
            return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
        return std::nullopt;
    }

    // ---- archives

    std::optional<std::string_view> archive(std::string_view b)
    {
        // A member header, the end record that an empty archive starts with, and the mark of a
        // split archive. Only what ebook and office_document left unnamed gets this far.
        if (has_at_any(b, 0, { "PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv }))
            return "application/zip";
        if (has_at(b, 0, "\x1F\x8B\x08"))
            return "application/gzip";
        if (has_at(b, 0, "BZh"))
            return "application/x-bzip2";
        if (has_at(b, 0, "7z\xBC\xAF\x27\x1C"))
            return "application/x-7z-compressed";
        // The split keeps the digit 7 out of the hex escape, and sv keeps the closing NUL in the
        // signature.
        if (has_at(b, 0,
                "\xFD"
                "7zXZ\0"sv))
            return "application/x-xz";
        // The mark lies inside the first 512-byte header, so at least 262 bytes are needed to see
        // it.
        if (has_at(b, 257, "ustar"))
            return "application/x-tar";
        if (has_at(b, 0, "Rar!\x1A\x07"))
            return "application/vnd.rar";
        if (has_at(b, 0, "\x28\xB5\x2F\xFD"))
            return "application/zstd";
        if (has_at(b, 0, "\x04\x22\x4D\x18"))
            return "application/x-lz4";
        if (has_at(b, 0, "%PDF-"))
            return "application/pdf";
        if (has_at(b, 0, "%!PS"))
            return "application/postscript";
        if (has_at(b, 0, "{\\rtf"))
            return "application/rtf";
        if (has_at(b, 0, "SQLite format 3\0"sv))
            return "application/vnd.sqlite3";
        if (has_at(b, 0, "!<arch>\n"))
            return "application/x-unix-archive";
        if (has_at(b, 0, "MSCF\0\0\0\0"sv))
            return "application/vnd.ms-cab-compressed";
        return std::nullopt;
    }

    // ---- text

    bool is_white_space(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    }

    // A tag that opens an HTML document, matched case-insensitively and followed by a
    // space or ">" so that "<body" does not match "<bodyguard".
    bool starts_html(std::string_view text)
    {
        constexpr std::array openers = { "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv, "<SCRIPT"sv,
            "<IFRAME"sv, "<H1"sv, "<DIV"sv, "<FONT"sv, "<TABLE"sv, "<A"sv, "<STYLE"sv, "<TITLE"sv,
            "<B"sv, "<BODY"sv, "<BR"sv, "<P"sv, "<!--"sv };
        return std::ranges::any_of(openers, [&](std::string_view opener) {
            // A byte must follow the opener, so "<html" at the very end of the input does not
            // match, while "<html>" does.
            if (text.size() <= opener.size()
                || !equals_ignoring_case(text.substr(0, opener.size()), opener))
                return false;
            char next = text[opener.size()];
            return next == '>' || is_white_space(next);
        });
    }

    // White space may come before HTML or XML, but "#!" counts only as the very first two bytes,
    // as a script needs it.
    std::optional<std::string_view> text(std::string_view b)
    {
        std::size_t start = 0;
        while (start < b.size() && is_white_space(b[start]))
            ++start;
        std::string_view rest = b.substr(start);
        if (starts_html(rest))
            return "text/html";
        if (rest.starts_with("<?xml"))
            return "text/xml";
        if (b.starts_with("#!"))
            return "text/x-shellscript";
        return std::nullopt;
    }

} // namespace

std::optional<std::string_view> media_type_by_signature(std::string_view bytes)
{
    // Order matters: ebook and office_document come before archive because of ZIP, and audio
    // before text because "#!AMR" also begins with "#!". All recognisers need the same signature,
    // or the type of this list cannot be deduced.
    for (auto recognise :
        { executable, ebook, image, video, audio, font, office_document, archive, text }) {
        if (auto type = recognise(bytes))
            return type;
    }
    return std::nullopt;
}

std::string_view media_type_by_extension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    // A path without a dot is taken whole as the extension, so "css" gives "text/css".
    std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);

    struct Mapping {
        std::string_view extension;
        std::string_view type;
    };
    constexpr std::array table = {
        Mapping { "bin", "application/octet-stream" },
        Mapping { "css", "text/css" },
        Mapping { "csv", "text/csv" },
        Mapping { "html", "text/html" },
        Mapping { "ico", "image/vnd.microsoft.icon" },
        Mapping { "js", "text/javascript" },
        Mapping { "mjs", "text/javascript" },
        Mapping { "json", "application/json" },
        Mapping { "jsonld", "application/ld+json" },
        Mapping { "rtf", "application/rtf" },
        Mapping { "svg", "image/svg+xml" },
        Mapping { "mp4", "video/mp4" },
    };
    for (const Mapping& mapping : table) {
        if (equals_ignoring_case(extension, mapping.extension))
            return mapping.type;
    }
    // An extension outside the table, or none, counts as HTML: "app/index" does, and so does
    // "photo.png" when its bytes were not recognised.
    return "text/html";
}

std::string_view media_type_of(std::string_view asset_path, std::string_view bytes)
{
    // An SVG file that opens with an XML declaration would be recognised as "text/xml", so its
    // extension decides instead.
    if (!asset_path.ends_with(".svg")) {
        if (auto type = media_type_by_signature(bytes); type && *type != "text/plain")
            return *type;
    }
    return media_type_by_extension(asset_path);
}

} // namespace fokusari::core
