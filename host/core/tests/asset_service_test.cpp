// SPDX-License-Identifier: MIT
#include "fokusari/core/asset_service.hpp"
#include "test_bundle.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    using namespace std::string_literals;
    using testing::brotli;
    using testing::TestBundle;

    // Tests how the asset service answers a request URL: which entry it picks, which media type it
    // gives, when it warns and when it fails. make_bundle supplies sound and damaged entries, and
    // a table of URLs states the body, type and number of warnings expected for each. The later
    // tests look at the text of a warning, at a service without a warning sink, and at bundles
    // whose document is absent or damaged.
    const std::string index_html = "<!DOCTYPE html><html><body>index</body></html>";
    const std::string not_found_html = "<!doctype html>\n<title>404</title>";
    // The s suffix keeps the zero bytes; read as a plain C string, this would end at the first \0.
    // The same holds for the binary samples below, whose first bytes carry the signature of their
    // format.
    const std::string end_mp3 = "ID3\x04\0\0\0\0\0\0end-sound"s;
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1Cftyp"
    // would read the f as part of the number.
    const std::string start_m4a = "\0\0\0\x1C"
                                  "ftypM4A \0\0\0\0M4A isom"s;
    const std::string icon = "\0\0\x01\0\x01\0ico"s;
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
    const std::string font = "\0\x01\0\0\0font"s;
    const std::string long_text = std::string(4000, 'a') + "the end";

    // Several keys exist to tell rules apart. "/guide.html" and "/guide/index.html" show which
    // fallback comes first, "/png-named.svg" holds PNG bytes under another extension, and
    // "/bad\xEF\xBF\xBD(.txt" is the name that "bad%C3%28.txt" gets once its invalid byte C3 is
    // replaced by U+FFFD.
    TestBundle make_bundle()
    {
        TestBundle b;
        b.add("/index.html", index_html)
            .add("/404.html", not_found_html)
            .add("/sounds/end.mp3", end_mp3)
            .add("/sounds/start.m4a", start_m4a)
            .add("/favicon.ico", icon)
            .add("/favicon-focus-32x32.png", png)
            .add("/_next/static/media/62d9adcfca7e81f5-s.p.ttf", font)
            .add("/_next/static/chunks/main.js", "(()=>{})();")
            .add("/_next/static/css/app.css", "body{margin:0}")
            .add("/guide.html", "<!DOCTYPE html>guide-html")
            .add("/guide/index.html", "<!DOCTYPE html>guide-index")
            .add("/docs/index.html", "<!DOCTYPE html>docs-index")
            .add("/icon.svg", "<?xml version=\"1.0\"?><svg/>")
            .add("/png-named.svg", png)
            .add("/data.json", "{\"a\":1}")
            .add("/notes.txt", "plain words")
            .add("/a/../b.txt", "dot-dot")
            .add("/caf\xC3\xA9.txt", "cafe")
            .add("/bad\xEF\xBF\xBD(.txt", "replaced");

        // Damaged entries: each must count as missing.
        b.add_raw("/broken.js", { 1, 2, 3, 4, 5 }, 10);
        // Half of a real stream starts well and then breaks off, unlike "/broken.js", whose bytes
        // are arbitrary.
        auto truncated = brotli(long_text);
        truncated.resize(truncated.size() / 2);
        b.add_raw("/truncated.css", truncated, long_text.size());
        // The stream itself is complete and gives the stated 1 byte; only the extra byte after it
        // makes the entry count as damaged.
        auto trailing = brotli("x");
        trailing.push_back(0);
        b.add_raw("/trailing.js", trailing, 1);
        // The data decodes to 3 bytes but the entry states 5.
        b.add_raw("/wrong-size.js", brotli("abc"), 5);
        // The damaged "/fallback" has a sound "/fallback.html" beside it, so the test can see that
        // a damaged entry goes on to the next fallback and not straight to the document.
        b.add_raw("/fallback", { 0xFF, 0xFF }, 3);
        b.add("/fallback.html", "<!DOCTYPE html>fallback-html");
        return b;
    }

    // In the table, warnings is 1 where a request within the origin had to fall back, and 0 for a
    // direct hit, the root or another origin.
    struct Case {
        std::string url;
        std::string body;
        std::string type;
        int warnings;
    };

    TEST(AssetService, AnswersEveryRequestByTheLookupRules)
    {
        const Case cases[] = {
            // The root and the document.
            { "fokusari://app", index_html, "text/html", 0 },
            { "fokusari://app/", index_html, "text/html", 0 },
            { "fokusari://app/index.html", index_html, "text/html", 0 },
            { "fokusari://app?x=1", index_html, "text/html", 0 },
            { "fokusari://app/#top", index_html, "text/html", 0 },
            { "", index_html, "text/html", 0 },

            // Query, fragment, decoding and the key rule all reach the same entry.
            { "fokusari://app/sounds/end.mp3?x=1#t", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds/end.mp3#t?x=1", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds/end%2Emp3", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds%2Fend.mp3", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds//end.mp3", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds/./end.mp3", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds\\end.mp3", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds%5Cend.mp3", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/sounds/end.mp3/", end_mp3, "audio/mpeg", 0 },
            { "fokusari://app/caf%C3%A9.txt", "cafe", "text/html", 0 },
            { "fokusari://app/bad%C3%28.txt", "replaced", "text/html", 0 },

            // ".." stays in the key: it names an entry of its own and climbs nowhere.
            { "fokusari://app/a/../b.txt", "dot-dot", "text/html", 0 },
            { "fokusari://app/b.txt", index_html, "text/html", 1 },
            { "fokusari://app/sounds/../index.html", index_html, "text/html", 1 },

            // Fallbacks in order: ".html", "/index.html", then the document.
            { "fokusari://app/index", index_html, "text/html", 1 },
            { "fokusari://app/404", not_found_html, "text/html", 1 },
            { "fokusari://app/guide", "<!DOCTYPE html>guide-html", "text/html", 1 },
            { "fokusari://app/docs", "<!DOCTYPE html>docs-index", "text/html", 1 },
            { "fokusari://app/docs/", "<!DOCTYPE html>docs-index", "text/html", 1 },
            { "fokusari://app/sounds/missing.mp3", index_html, "text/html", 1 },
            { "fokusari://app/missing.css", index_html, "text/html", 1 },
            { "fokusari://app/bad%ZZ", index_html, "text/html", 1 },
            { "fokusari://app//", index_html, "text/html", 1 },

            // Damaged entries count as missing.
            { "fokusari://app/broken.js", index_html, "text/html", 1 },
            { "fokusari://app/truncated.css", index_html, "text/html", 1 },
            { "fokusari://app/trailing.js", index_html, "text/html", 1 },
            { "fokusari://app/wrong-size.js", index_html, "text/html", 1 },
            { "fokusari://app/fallback", "<!DOCTYPE html>fallback-html", "text/html", 1 },

            // Other origins get the document.
            { "fokusari://apple/sounds/end.mp3", index_html, "text/html", 0 },
            { "fokusari://app:8080/sounds/end.mp3", index_html, "text/html", 0 },
            { "https://example.com/sounds/end.mp3", index_html, "text/html", 0 },
            { "sounds/end.mp3", index_html, "text/html", 0 },

            // Media types: signature first, then the extension; ".svg" is never sniffed.
            { "fokusari://app/favicon.ico", icon, "image/vnd.microsoft.icon", 0 },
            { "fokusari://app/favicon-focus-32x32.png", png, "image/png", 0 },
            { "fokusari://app/_next/static/media/62d9adcfca7e81f5-s.p.ttf", font,
                "application/font-sfnt", 0 },
            { "fokusari://app/sounds/start.m4a", start_m4a, "audio/m4a", 0 },
            { "fokusari://app/_next/static/chunks/main.js", "(()=>{})();", "text/javascript", 0 },
            { "fokusari://app/_next/static/css/app.css", "body{margin:0}", "text/css", 0 },
            { "fokusari://app/icon.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml", 0 },
            { "fokusari://app/png-named.svg", png, "image/svg+xml", 0 },
            { "fokusari://app/data.json", "{\"a\":1}", "application/json", 0 },
            { "fokusari://app/notes.txt", "plain words", "text/html", 0 },
        };

        TestBundle bundle = make_bundle();
        for (const Case& c : cases) {
            SCOPED_TRACE("url: " + c.url);
            // Counter and service are new for each URL, so no warning or state carries over from
            // one row to the next.
            int warnings = 0;
            AssetService service(
                bundle.bundle(), "fokusari://app", [&](std::string_view) { ++warnings; });

            auto response = service.answer(c.url);

            // This must be an ASSERT, since the checks below dereference the response.
            ASSERT_TRUE(response.has_value());
            // The status is 200 for fallbacks as well, even where the body is that of "/404.html".
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->body, c.body);
            EXPECT_EQ(response->content_type, c.type);
            // The allowed origin stays the app's own, also when the requested URL belongs to
            // another one.
            EXPECT_EQ(response->allow_origin, "fokusari://app");
            EXPECT_EQ(warnings, c.warnings);
        }
    }

    TEST(AssetService, WarningIsOneLineNamingThePath)
    {
        TestBundle bundle = make_bundle();
        std::vector<std::string> lines;
        AssetService service(bundle.bundle(), "fokusari://app",
            [&](std::string_view line) { lines.emplace_back(line); });

        service.answer("fokusari://app/index");
        // %0D%0A decodes to a line break and %1B to the escape character. Written raw, they would
        // split the warning into two lines or send a control sequence to a terminal.
        service.answer("fokusari://app/evil%0D%0Aforged%1B[2J");

        // An ASSERT, because the lines below index into the vector; it also proves that each of
        // the two requests gave exactly one warning.
        ASSERT_EQ(lines.size(), 2u);
        // The warning names both the path asked for and the entry served instead, each in quotes
        // and without a leading slash.
        EXPECT_NE(lines[0].find("\"index\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("\"index.html\""), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1].find_first_of("\r\n\x1B"), std::string::npos) << lines[1];
        // Control bytes appear as \x and two lower-case hex digits, while printable characters
        // such as "[2J" stay as they are.
        EXPECT_NE(lines[1].find("evil\\x0d\\x0aforged\\x1b[2J"), std::string::npos) << lines[1];
    }

    TEST(AssetService, WorksWithoutAWarningSink)
    {
        TestBundle bundle = make_bundle();
        AssetService service(bundle.bundle(), "fokusari://app", nullptr);

        // "index" is served through the ".html" fallback, which gives a warning in the table
        // above, so this request reaches the point where the absent sink matters.
        auto response = service.answer("fokusari://app/index");

        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->body, index_html);
    }

    TEST(AssetService, FailsOnlyWhenTheDocumentCannotBeProduced)
    {
        // One bundle has no "/index.html" and the other has one that cannot be decoded; both must
        // behave alike.
        TestBundle missing;
        missing.add("/app.js", "1");
        TestBundle corrupt;
        corrupt.add("/app.js", "1").add_raw("/index.html", { 9, 9, 9 }, 40);

        for (const TestBundle* bundle : { &missing, &corrupt }) {
            AssetService service(bundle->bundle(), "fokusari://app", nullptr);
            // A direct hit does not need the document, so it is still answered. The root asks for
            // the document itself, and "other.js" ends there after its other fallbacks, so both
            // fail.
            EXPECT_TRUE(service.answer("fokusari://app/app.js").has_value());
            EXPECT_FALSE(service.answer("fokusari://app/").has_value());
            EXPECT_FALSE(service.answer("fokusari://app/other.js").has_value());
        }
    }

} // namespace
} // namespace fokusari::core
