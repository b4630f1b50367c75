// SPDX-License-Identifier: MIT
#include "fokusari/core/host_catalogues.hpp"
#include "fokusari/core/host_text.hpp"
#include "fokusari/core/message_catalogue.hpp"
#include "fokusari/core/notification_button.hpp"
#include "fokusari/core/own_sound.hpp"
#include "fokusari/core/panel_view.hpp"
#include "fokusari/core/task_sync.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace fokusari::core;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Overwrites four bytes in place and never grows the string, so out must already reach at + 4. The
// value 28 becomes 1C 00 00 00 in little-endian order and 00 00 00 1C in big-endian order.
void put_word(std::string& out, std::size_t at, std::uint32_t value, bool big_endian)
{
    for (std::size_t i = 0; i < 4; ++i) {
        // Big-endian puts the highest byte first: the shifts run 24, 16, 8, 0 instead of 0, 8, 16,
        // 24.
        auto shift = 8 * (big_endian ? 3 - i : i);
        out[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// A .mo file as msgfmt writes one: header, the two tables, then the strings.
std::string mo_file(const Entries& entries, bool big_endian = false)
{
    auto count = static_cast<std::uint32_t>(entries.size());
    // The header is seven 32-bit words. Those at 4, 20 and 24 are not written and stay zero. With
    // one entry the tables start at 28 and 36, and the strings at 44.
    std::uint32_t originals = 28;
    std::uint32_t translations = originals + 8 * count;
    // Both tables get their full room now, because put_word fills them in while the strings are
    // appended behind them.
    std::string out(translations + 8 * count, '\0');
    put_word(out, 0, 0x950412de, big_endian);
    put_word(out, 8, count, big_endian);
    put_word(out, 12, originals, big_endian);
    put_word(out, 16, translations, big_endian);
    // Writes a table row, length then offset, and appends the string. The offset is the size of
    // out before the append, so the row has to be written first. The length leaves out the closing
    // NUL: "Quit" is stored as 4 but takes 5 bytes.
    auto add = [&](std::size_t table, std::uint32_t index, const std::string& text) {
        put_word(out, table + 8 * index, static_cast<std::uint32_t>(text.size()), big_endian);
        put_word(out, table + 8 * index + 4, static_cast<std::uint32_t>(out.size()), big_endian);
        out += text;
        out += '\0';
    };
    // Rows keep the order of the entries and are not sorted, so a lookup that relied on sorted
    // originals could miss some of them.
    for (std::uint32_t i = 0; i < count; ++i) {
        add(originals, i, entries[i].first);
        add(translations, i, entries[i].second);
    }
    return out;
}

// Every test leaves the program's texts English, as they are at the start.
class HostText : public ::testing::Test {
protected:
    // The chosen catalogue lives outside the fixture and would otherwise carry over into the next
    // test in the same process. GoogleTest calls this even after a failed assertion.
    void TearDown() override { use_host_catalogue(std::nullopt); }

    // Returns void because ASSERT_TRUE and FAIL leave the function with a plain return.
    static void use_embedded(std::string_view language)
    {
        for (const auto& catalogue : host_catalogues()) {
            if (catalogue.language != language)
                continue;
            auto parsed = MessageCatalogue::parse(catalogue.bytes);
            ASSERT_TRUE(parsed) << parsed.error();
            use_host_catalogue(std::move(*parsed));
            return;
        }
        FAIL() << "no catalogue " << language;
    }
};

TEST(MessageCatalogue, ReadsEitherByteOrderAndLeavesOutWhatIsNoText)
{
    // Only two of the six are usable texts. The plural entry needs its explicit length of 16 (7 +
    // NUL + 8), or the string would end at the first NUL. "Damaged" holds a lone E4 byte, which is
    // not valid UTF-8 before a "d"; its literal is split because "d" would otherwise be read as
    // part of the hex escape.
    const Entries entries {
        { "", "Content-Type: text/plain; charset=UTF-8\n" },
        { "Start break", "Pause starten" },
        { std::string("{n} day\0{n} days", 16), std::string("{n} Tag\0{n} Tage", 16) },
        { "Untranslated", "" },
        { "Damaged",
            "Besch\xE4"
            "digt" },
        { "Quit", "Beenden" },
    };
    for (bool big_endian : { false, true }) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        auto catalogue = MessageCatalogue::parse(mo_file(entries, big_endian));
        ASSERT_TRUE(catalogue) << catalogue.error();
        EXPECT_EQ(catalogue->size(), 2u);
        EXPECT_EQ(catalogue->find("Start break"), "Pause starten");
        EXPECT_EQ(catalogue->find("Quit"), "Beenden");
        // "Skip" was never in the file: a text that was left out and one that never existed give
        // the same answer.
        for (auto left_out : { "", "{n} day", "Untranslated", "Damaged", "Skip" })
            EXPECT_EQ(catalogue->find(left_out), std::nullopt) << left_out;
    }
}

TEST(MessageCatalogue, RefusesACatalogueWhoseCountsOrPlacesDoNotHold)
{
    const auto good = mo_file({ { "Quit", "Beenden" } });
    // The one entry's strings: "Quit" at 44, "Beenden" at 49.
    struct Case {
        const char* what;
        std::size_t at; // a word to overwrite, or the size to cut the file to
        // Not used by the rows that cut the file.
        std::uint32_t value;
        bool cut = false;
    };
    // The sound file is 57 bytes long. With a count of 3 the original table ends at 28 + 24 = 52
    // and still fits, but the translation table ends at 36 + 24 = 60. A length of 0xFFFFFFFF added
    // to offset 44 gives 43 in 32 bits, which would look like a valid end. A length of 5 puts the
    // expected NUL at 49, where the "B" of "Beenden" stands.
    const Case cases[] = {
        { "no header", 20, 0, true },
        { "another magic number", 0, 0x12345678 },
        { "a revision with system strings", 4, 1u << 16 },
        { "more messages than allowed", 8, max_catalogue_messages + 1 },
        { "more messages than the tables hold", 8, 3 },
        { "an original table past the end", 12, 0xFFFFFFF0 },
        { "a translation table past the end", 16, static_cast<std::uint32_t>(good.size()) },
        { "a string past the end", 32, static_cast<std::uint32_t>(good.size()) },
        { "a string whose end wraps around", 28, 0xFFFFFFFF },
        { "a string without its NUL", 28, 5 },
        { "a file cut in a string", good.size() - 3, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so that exactly one thing is wrong at a time.
        auto bytes = good;
        if (c.cut)
            bytes.resize(c.at);
        else
            put_word(bytes, c.at, c.value, false);
        EXPECT_FALSE(MessageCatalogue::parse(bytes));
    }
    // Shows that the refusals above come from the damage and not from the file they started with.
    ASSERT_TRUE(MessageCatalogue::parse(good));
    // The added zeros lie behind everything the tables point to, which leaves the size as the only
    // reason to refuse.
    auto oversized = good + std::string(max_catalogue_bytes, '\0');
    EXPECT_FALSE(MessageCatalogue::parse(oversized));
}

TEST_F(HostText, IsEnglishUntilACatalogueIsChosenAndForWhatItLacks)
{
    EXPECT_EQ(tr("Start break"), "Start break");
    // The second translation moves its placeholder to the front, so filling has to go by name and
    // not by position. The third adds an unknown name and an unclosed brace.
    auto catalogue = MessageCatalogue::parse(mo_file({
        { "Start break", "Pause starten" },
        { "The file cannot be read: {reason}.", "{reason}: Datei nicht lesbar." },
        { "{minutes} min", "{minutes} Min. {unknown} {" },
    }));
    ASSERT_TRUE(catalogue) << catalogue.error();
    use_host_catalogue(std::move(*catalogue));
    EXPECT_EQ(tr("Start break"), "Pause starten");
    EXPECT_EQ(tr("Quit"), "Quit");
    // Filled once: a value's own braces stay as they are; an unknown name is kept.
    EXPECT_EQ(tr("The file cannot be read: {reason}.", { { "reason", "{minutes}" } }),
        "{minutes}: Datei nicht lesbar.");
    EXPECT_EQ(tr("{minutes} min", { { "minutes", "25" } }), "25 Min. {unknown} {");
    // A text without a translation has its placeholders filled as well.
    EXPECT_EQ(tr("No {such} text {n}", { { "n", "1" } }), "No {such} text 1");
}

TEST_F(HostText, TheProgramCarriesACatalogueOfItsOwnTextsForEveryTranslation)
{
    std::vector<std::string> languages;
    for (const auto& embedded : host_catalogues()) {
        languages.emplace_back(embedded.language);
        auto catalogue = MessageCatalogue::parse(embedded.bytes);
        ASSERT_TRUE(catalogue) << embedded.language << ": " << catalogue.error();
        // Only the host's texts: the page's are in its bundle.
        EXPECT_LT(catalogue->size(), 120u) << embedded.language;
        // These have to differ from the English in every language, as the check below refuses a
        // translation equal to its source.
        for (auto source : { "Start break", "Export history", "Show window",
                 "The file cannot be read: {reason}." }) {
            auto text = catalogue->find(source);
            ASSERT_TRUE(text) << embedded.language << " lacks " << source;
            EXPECT_NE(*text, source) << embedded.language;
        }
        // Shared with the page's texts, and the same in some languages.
        EXPECT_TRUE(catalogue->find("{minutes} min")) << embedded.language;
    }
    // Compares the order too, so a new language has to be added at the place where
    // host_catalogues() lists it.
    EXPECT_EQ(languages, (std::vector<std::string> { "de", "es", "fr", "ja", "pt-BR", "zh-CN" }));
}

TEST_F(HostText, TheHostsPiecesSpeakTheChosenLanguage)
{
    use_embedded("de");
    // The label function returns the English source text and tr translates it here; the panel and
    // the status messages below arrive already translated.
    EXPECT_EQ(tr(notification_button_label(NotificationButton::StartBreak)), "Pause starten");
    EXPECT_EQ(tr(notification_button_label(NotificationButton::ExtendBreak)), "+5 Min.");
    TimerState running;
    running.mode = "Pomodoro";
    running.running = true;
    // 25 * 60 is 1500 seconds, shown as 25 minutes. The timer is running, so the toggle offers to
    // pause.
    auto view = panel_view(running, 25 * 60, true);
    EXPECT_EQ(view.label, "25 Min.");
    EXPECT_EQ(view.toggle_label, "Pausieren");
    EXPECT_EQ(dav_status_problem(401),
        "Der Server hat den Benutzernamen oder das Passwort nicht akzeptiert.");
    // This message carries the status number, while the one for 401 has wording of its own.
    EXPECT_EQ(dav_status_problem(503),
        "Der Server konnte nicht antworten (Fehler 503). Hier wurde nichts geändert.");

    auto folder = std::filesystem::path(::testing::TempDir()) / "host-text-own-sound";
    // Clears what an earlier run may have left: a failed ASSERT below returns before the removal
    // at the end.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto empty = folder / "empty.ogg";
    // Opening the stream creates the file and closing it unwritten leaves it at zero bytes.
    std::ofstream(empty).close();
    auto refused = import_own_sound(empty, folder / "sounds", "0123456789abcdef");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Die Datei ist leer: Sie enthält keinen Ton.");
    // "gone.ogg" is never created, so this import meets a missing file and must give a different
    // reason than the empty one.
    auto missing = import_own_sound(folder / "gone.ogg", folder / "sounds", "0123456789abcdef");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Die Datei ist nicht mehr vorhanden.");
    std::filesystem::remove_all(folder);
}

} // namespace
