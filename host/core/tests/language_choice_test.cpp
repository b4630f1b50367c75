// SPDX-License-Identifier: MIT
#include "bridge_fakes.hpp"
#include "fokusari/core/bridge_router.hpp"
#include "fokusari/core/language_choice.hpp"

#include <gtest/gtest.h>

using namespace fokusari::core;
using fokusari::core::testing::RecordingMessageBox;
using fokusari::core::testing::RecordingNotifier;

namespace {

// Checks how a language setting travels from untrusted text to what the program shows. Parsing
// admits "en", "system" or a short language tag and yields nothing for other text. An accepted
// choice is then combined with the system's locale names, once to list languages for the web
// engine and once to pick a single host catalogue, where an empty result means English. The last
// test sends the same choices as bridge messages and checks that a refused one never gets to the
// registered receiver.
TEST(LanguageChoice, TakesOnlyEnglishSystemOrALanguageTag)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    // One trailing newline is forgiven: "de\n" gives "de", while "de\n\n" still ends in a newline
    // after that and is refused. Case and separator count, so "pt-BR" passes but "pt-br" and
    // "pt_BR" do not. The NUL case passes its length of 3, since a view built from the bare
    // literal would stop at "de" and be valid.
    const Case cases[] = {
        { "en", "en" },
        { "system", "system" },
        { "de", "de" },
        { "pt-BR", "pt-BR" },
        { "en-XA", "en-XA" },
        { "fil", "fil" },
        { "de\n", "de" },
        { "", std::nullopt },
        { "\n", std::nullopt },
        { "de\n\n", std::nullopt },
        { "DE", std::nullopt },
        { "pt_BR", std::nullopt },
        { "pt-br", std::nullopt },
        { "de-DE-x", std::nullopt },
        { "../de", std::nullopt },
        { "de;rm", std::nullopt },
        { "system ", std::nullopt },
        { std::string_view("de\0", 3), std::nullopt },
        { "deutschland", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_language_choice(c.text), c.expected) << c.text;
    EXPECT_EQ(parse_language_choice(std::string(64, 'a')), std::nullopt);
}

TEST(LanguageChoice, GivesTheEngineNothingForEnglishAndTheLocalesLanguagesForSystem)
{
    const std::vector<std::string> german { "de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C" };
    EXPECT_TRUE(web_languages("en", german).empty());
    EXPECT_EQ(web_languages("ja", german), (std::vector<std::string> { "ja" }));
    // Encodings are cut and "_" becomes "-", so the first two names both give "de-DE" and the next
    // two "de"; repeats are dropped and "C" adds nothing, which leaves two of five.
    EXPECT_EQ(web_languages("system", german), (std::vector<std::string> { "de-DE", "de" }));
    EXPECT_EQ(web_languages("system", { "sr_RS@latin", "sr_RS", "sr", "C" }),
        (std::vector<std::string> { "sr-RS", "sr" }));
    EXPECT_TRUE(web_languages("system", { "C.UTF-8", "C" }).empty());
    EXPECT_TRUE(web_languages("system", { "POSIX" }).empty());
}

TEST(LanguageChoice, PicksTheHostsCatalogueAsThePageDoes)
{
    const std::vector<std::string> available { "de", "es", "fr", "ja", "pt-BR", "zh-CN" };
    struct Case {
        std::string_view choice;
        std::vector<std::string> system;
        std::optional<std::string> expected;
    };
    // The system's names are tried in order. "pt" may take the regional "pt-BR" but "pt_PT" may
    // not, so { "pt_PT", "fr_FR" } moves on to "fr". An English name ends the search: { "en_US",
    // "de_DE" } stays without a catalogue although "de" is available.
    const Case cases[] = {
        { "en", { "de_DE", "de" }, std::nullopt },
        { "de", { "ja_JP" }, "de" },
        { "pt-BR", {}, "pt-BR" },
        // The pseudo-language and a tag without a catalogue keep the host in English.
        { "en-XA", { "de_DE" }, std::nullopt },
        { "ko", {}, std::nullopt },
        { "pt", {}, std::nullopt },
        { "system", { "de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C" }, "de" },
        { "system", { "de_AT", "de" }, "de" },
        { "system", { "pt" }, "pt-BR" },
        { "system", { "pt_PT", "pt", "fr_FR" }, "pt-BR" },
        { "system", { "pt_PT", "fr_FR" }, "fr" },
        { "system", { "zh_TW" }, std::nullopt },
        { "system", { "zh_CN.UTF-8", "zh_CN", "zh" }, "zh-CN" },
        { "system", { "en_US", "de_DE" }, std::nullopt },
        { "system", { "ko_KR", "ja_JP" }, "ja" },
        { "system", { "C.UTF-8", "C" }, std::nullopt },
    };
    for (const auto& c : cases) {
        // Some cases have no system names, and front() on an empty vector is undefined, hence the
        // test before it.
        SCOPED_TRACE(std::string(c.choice) + " " + (c.system.empty() ? "" : c.system.front()));
        EXPECT_EQ(host_catalogue_language(c.choice, c.system, available), c.expected);
    }
}

TEST(LanguageChoice, ThePagesReportReachesTheReceiverOnlyWhenItNamesALanguage)
{
    RecordingMessageBox box;
    RecordingNotifier notifier;
    BridgeRouter router(box, notifier);
    std::vector<std::string> chosen;
    router.on_language_choice([&](const std::string& choice) { chosen.push_back(choice); });

    auto accepted = router.route(R"({"cmd":"language","choice":"pt-BR"})");
    ASSERT_TRUE(accepted) << accepted.error();
    // The result has two layers: the outer one says the message was accepted, the inner one holds
    // a reply, and here it must be empty.
    EXPECT_FALSE(accepted->has_value()) << "never answered";
    EXPECT_FALSE(router.route(R"({"cmd":"language","choice":"../../etc"})"));
    EXPECT_FALSE(router.route(R"({"cmd":"language","choice":3})"));
    EXPECT_FALSE(router.route(R"({"cmd":"language"})"));
    EXPECT_EQ(chosen, (std::vector<std::string> { "pt-BR" }));
}

} // namespace
