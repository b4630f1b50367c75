// SPDX-License-Identifier: MIT
#include "fokusari/core/history_csv.hpp"
#include "fokusari/core/history_service.hpp"

#include <algorithm>
#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fokusari::core {
namespace {

    namespace fs = std::filesystem;

    // Checks the CSV form of recorded periods and the export that writes it, using a real SQLite
    // store in a temporary folder. HistoryService answers through a callback: recording and
    // reading answer before the call returns, while an export first asks the dialog for a path and
    // goes on only when the test runs the callback that ScriptedDialog kept. The exported files
    // are then read back whole, and the folder is listed to find leftovers. The last test follows
    // a notice from a damaged database file until it is acknowledged.
    std::vector<std::string> entries(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to make lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string read_file(const fs::path& path)
    {
        // Binary mode keeps the line ends as they are on disk; the tests compare CR LF exactly.
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // A period with fixed values, so that expected rows can be written out by hand. key fills all
    // 16 bytes of the period's key; tests that store two periods give them different keys.
    PeriodRecord sample(char key, std::string task_name)
    {
        PeriodRecord period;
        period.key = std::string(16, key);
        period.mode = PeriodMode::Pomodoro;
        period.started_at_ms = 1772353800000; // 2026-03-01 08:30:00 UTC
        // 1500 seconds and 999 milliseconds after the start. The CSV shows 08:55:00, so the
        // fraction is cut off and not rounded up.
        period.ended_at_ms = 1772355300999;
        // 210 minutes are 3 hours and 30 minutes, shown as -03:30.
        period.utc_offset_minutes = -210;
        period.planned_seconds = 1500;
        period.counted_seconds = 1500;
        period.task_id = "t-1";
        period.task_name = std::move(task_name);
        return period;
    }

    TEST(Csv, QuotesOnlyWhatNeedsIt)
    {
        // A comma, a quote, a line feed or a lone carriage return calls for quotes, and an inner
        // quote is doubled. Empty and non-ASCII text stays bare.
        const std::pair<std::string, std::string> cases[] = {
            { "plain", "plain" },
            { "", "" },
            { "a,b", "\"a,b\"" },
            { "say \"hi\"", "\"say \"\"hi\"\"\"" },
            { "two\nlines", "\"two\nlines\"" },
            { "cr\r", "\"cr\r\"" },
            { "ünï ✓", "ünï ✓" },
        };
        for (const auto& [text, field] : cases) {
            SCOPED_TRACE(text);
            EXPECT_EQ(csv_field(text), field);
        }
    }

    TEST(Csv, RowHasUtcTimesTheOffsetAndCrLf)
    {
        // The offset has its own column and does not shift the two UTC times. sample sets no
        // outcome, so "finished" is what a record has by default.
        EXPECT_EQ(csv_row(sample(1, "Write, \"draft\"")),
            "2026-03-01T08:30:00Z,2026-03-01T08:55:00Z,-03:30,Pomodoro,1500,1500,finished,t-1,"
            "\"Write, \"\"draft\"\"\"\r\n");
        EXPECT_EQ(utc_offset_text(0), "+00:00");
        EXPECT_EQ(utc_offset_text(345), "+05:45");
        // -1 divided by 60 gives 0 hours, which has no sign, so the minus must be settled before
        // the division.
        EXPECT_EQ(utc_offset_text(-1), "-00:01");
        // An edited file could hold any number; its text stays defined.
        EXPECT_EQ(utc_offset_text(INT_MIN), "-35791394:08");
        // 2147483647 is 35791394 times 60 plus 7; INT_MIN lies one further from zero, hence the 8
        // above. Its magnitude does not fit an int, so negating it as one would overflow.
        EXPECT_EQ(utc_offset_text(INT_MAX), "+35791394:07");
    }

    // Keeps the callback instead of running it, so a test can look at things while the dialog is
    // open and then end it: pending with a path chooses a file, with nullopt it cancels.
    class ScriptedDialog final : public SaveDialog {
    public:
        void choose(const std::string& suggested_name,
            std::function<void(std::optional<fs::path>)> chosen) override
        {
            suggested = suggested_name;
            pending = std::move(chosen);
        }
        std::string suggested;
        // Empty until choose has run; calling it before that throws std::bad_function_call.
        std::function<void(std::optional<fs::path>)> pending;
    };

    // GoogleTest builds a new fixture for each test, so each has its own folder and store. The
    // service is built on the store and the dialog; as the last member it is destroyed first.
    class HistoryExport : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // mkdtemp overwrites the six X characters with the name it made, so this must be a
            // writable array and not a pointer to a literal.
            char pattern[] = "/tmp/fokusari-export-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            folder = pattern;
            store.emplace(folder / "history.sqlite3");
            service.emplace(*store, dialog);
        }
        void TearDown() override { fs::remove_all(folder); }

        // For requests that are answered before the call returns, since the callback writes to a
        // local variable. An export that waits for its dialog must be started on the service
        // directly, with an answer that lives longer.
        HistoryAnswer ask(const HistoryRequest& request)
        {
            std::optional<HistoryAnswer> answer;
            service->answer(request, [&](HistoryAnswer a) { answer = std::move(a); });
            EXPECT_TRUE(answer.has_value()) << "no answer yet";
            // A missing answer becomes an ordinary error, so the caller's own checks fail instead
            // of reading an empty optional.
            return answer.value_or(
                std::unexpected(HistoryError { HistoryError::Kind::Failed, "no answer" }));
        }

        fs::path folder;
        ScriptedDialog dialog;
        // Optional, because the store can be opened only once SetUp has made the folder, and
        // because a test can then close and reopen it.
        std::optional<HistoryStore> store;
        std::optional<HistoryService> service;
    };

    TEST_F(HistoryExport, WritesOneRowPerPeriodAfterTheHeader)
    {
        auto first = sample(1, "First");
        first.mode = PeriodMode::ShortBreak;
        first.planned_seconds = 300;
        first.counted_seconds = 299;
        first.outcome = PeriodOutcome::Skipped;
        // One millisecond less still prints as 08:55:00, so the two rows show the same times
        // although their order is settled.
        first.ended_at_ms -= 1; // ends first
        ASSERT_TRUE(ask(RecordPeriod { first }).has_value());
        ASSERT_TRUE(ask(RecordPeriod { sample(2, "Second\nline") }).has_value());

        std::optional<HistoryAnswer> answer;
        service->answer(ExportHistory {}, [&](HistoryAnswer a) { answer = std::move(a); });
        EXPECT_FALSE(answer.has_value()); // waits for the dialog
        EXPECT_TRUE(dialog.suggested.starts_with("fokusari-history-"));
        EXPECT_TRUE(dialog.suggested.ends_with(".csv"));
        auto target = folder / "out.csv";
        // The target exists already, which shows that the export replaces old content and does not
        // append to it.
        std::ofstream(target) << "old content";
        dialog.pending(target);
        ASSERT_TRUE(answer.has_value());
        ASSERT_TRUE(answer->has_value()) << answer->error().reason;
        // The first star takes the answer out of the optional, the second the JSON out of the
        // expected.
        const auto& reply = **answer;
        EXPECT_EQ(reply["saved"], target.string());
        EXPECT_EQ(reply["rows"], 2);
        // Written out by hand: CRLF ends, planned before counted, the quoted name.
        EXPECT_EQ(read_file(target),
            "started_at_utc,ended_at_utc,utc_offset,mode,planned_seconds,counted_seconds,"
            "outcome,task_id,task_name\r\n"
            "2026-03-01T08:30:00Z,2026-03-01T08:55:00Z,-03:30,Short Break,300,299,skipped,t-1,"
            "First\r\n"
            "2026-03-01T08:30:00Z,2026-03-01T08:55:00Z,-03:30,Pomodoro,1500,1500,finished,t-1,"
            "\"Second\nline\"\r\n");
        // The -shm and -wal files belong to SQLite's write-ahead log and exist while the store is
        // open. Besides the store's files only the export may be there, so a temporary file left
        // behind would fail this.
        EXPECT_EQ(entries(folder),
            (std::vector<std::string> { "history.sqlite3", "history.sqlite3-shm",
                "history.sqlite3-wal", "history.sqlite3.lock", "out.csv" }));
    }

    TEST_F(HistoryExport, ACancelledDialogWritesNothingAndAFailedWriteSaysWhy)
    {
        std::optional<HistoryAnswer> answer;
        service->answer(ExportHistory {}, [&](HistoryAnswer a) { answer = std::move(a); });
        // A second export while the dialog is open is refused, not queued.
        auto second = ask(ExportHistory {});
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().kind, HistoryError::Kind::Refused);
        // Cancelling is a success with a null path. It also ends the first export, without which
        // the next one would be refused like the second.
        dialog.pending(std::nullopt);
        ASSERT_TRUE(answer.has_value() && answer->has_value());
        EXPECT_EQ(json_text(**answer), R"({"saved":null})");

        // Cleared so that the previous answer cannot pass for the new one.
        answer.reset();
        service->answer(ExportHistory {}, [&](HistoryAnswer a) { answer = std::move(a); });
        dialog.pending(folder / "missing-folder" / "out.csv");
        ASSERT_TRUE(answer.has_value());
        ASSERT_FALSE(answer->has_value());
        // The disk's failure, not a refusal: the same export may succeed later.
        const auto& failure = answer->error();
        EXPECT_EQ(failure.kind, HistoryError::Kind::Failed);
        EXPECT_NE(failure.reason.find("missing-folder"), std::string::npos) << failure.reason;
        EXPECT_NE(failure.reason.find("No such file"), std::string::npos) << failure.reason;
    }

    // The export's file is replaced the safe way: whatever sits beside the target is
    // left alone, the target's permissions and a link at its place are kept.
    TEST_F(HistoryExport, ReplacesTheTargetSafely)
    {
        ASSERT_TRUE(ask(RecordPeriod { sample(1, "First") }).has_value());
        // Runs a whole export: the first call opens the dialog, and pending must deliver the
        // answer before it returns.
        auto export_to = [&](const fs::path& target) {
            std::optional<HistoryAnswer> answer;
            service->answer(ExportHistory {}, [&](HistoryAnswer a) { answer = std::move(a); });
            dialog.pending(target);
            return answer.value_or(
                std::unexpected(HistoryError { HistoryError::Kind::Failed, "no answer" }));
        };
        // Built with the CSV functions themselves, as their exact bytes are checked elsewhere;
        // here it only matters which file receives them.
        auto expected = csv_header_row() + csv_row(sample(1, "First"));

        // What the old fixed temporary name would have hit: a user's file and a planted link.
        auto target = folder / "out.csv";
        auto elsewhere = folder / "elsewhere.txt";
        std::ofstream(elsewhere) << "not yours";
        fs::create_symlink(elsewhere, folder / "out.csv.partial");
        std::ofstream(folder / ".out.csv.partial") << "mine";
        std::ofstream(target) << "old";
        // Narrower than what a newly created file usually gets, so the check below shows that the
        // mode was carried over to the replacement.
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        ASSERT_TRUE(export_to(target).has_value());
        EXPECT_EQ(read_file(target), expected);
        EXPECT_EQ(read_file(elsewhere), "not yours");
        EXPECT_EQ(read_file(folder / ".out.csv.partial"), "mine");
        EXPECT_TRUE(fs::is_symlink(folder / "out.csv.partial"));
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

        // A link at the target stays a link; the file it leads to gets the rows.
        auto real = folder / "real.csv";
        std::ofstream(real) << "old";
        auto link = folder / "link.csv";
        // The link is relative and resolves against its own folder, not against the working
        // directory of the process.
        fs::create_symlink("real.csv", link);
        ASSERT_TRUE(export_to(link).has_value());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_file(real), expected);

        // A folder is not a file to replace; nothing is left behind.
        auto before = entries(folder);
        fs::create_directory(folder / "dir.csv");
        auto refused = export_to(folder / "dir.csv");
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().reason.find("dir.csv"), std::string::npos)
            << refused.error().reason;
        // before was taken when this folder did not exist yet, so it has to go before the lists
        // are compared.
        fs::remove(folder / "dir.csv");
        EXPECT_EQ(entries(folder), before);
    }

    // The notice is repeated until the page confirms it showed it: an answer lost on
    // its way (a reload while it ran) must not take the notice with it.
    TEST_F(HistoryExport, ReadAnswersCarryTheNoticeUntilAcknowledged)
    {
        store.reset();
        service.reset();
        // The store was closed above so that its file can be overwritten. Opening it again must
        // still work, with an empty history and a notice for the page.
        std::ofstream(folder / "history.sqlite3") << "garbage, not a database";
        store.emplace(folder / "history.sqlite3");
        service.emplace(*store, dialog);
        // U+2028 ends a line inside string literals in older JavaScript, so left raw it could
        // break the script that carries the answer.
        ASSERT_TRUE(ask(RecordPeriod { sample(1, "After ✓\u2028") }).has_value());
        // The range ends one millisecond after the period does, so the period lies wholly inside
        // it.
        auto first = ask(ReadPeriods { 0, 1772355300999 + 1 }).value();
        // The answer is run in the page as script: plain ASCII, whatever the names hold.
        auto text = json_text(first);
        // Where char is signed, the bytes of a multi-byte character are negative, so c > 0 catches
        // them; elsewhere the upper bound does.
        EXPECT_TRUE(
            std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7f; }));
        EXPECT_TRUE(first["notice"].is_string());
        ASSERT_EQ(first["periods"].size(), 1u);
        EXPECT_EQ(first["periods"][0]["mode"], "Pomodoro");
        // task is an index into the answer's tasks list, so the name is looked up there.
        ASSERT_EQ(first["periods"][0]["task"], 0);
        EXPECT_EQ(first["tasks"][0]["name"], "After ✓\u2028");

        // A range without periods still carries the notice, as it does not depend on what is read.
        auto lost = ask(ReadPeriods { 0, 1 }).value();
        EXPECT_EQ(lost["notice"], first["notice"]);
        // Another id (an older notice, acknowledged twice) leaves this one in place.
        ASSERT_TRUE(
            ask(AcknowledgeNotice { first["noticeId"].get<std::int64_t>() + 1 }).has_value());
        EXPECT_EQ(ask(ReadPeriods { 0, 1 }).value()["notice"], first["notice"]);
        ASSERT_TRUE(ask(AcknowledgeNotice { first["noticeId"].get<std::int64_t>() }).has_value());
        // Only the matching id clears the notice; the member then stays in the answer as null.
        EXPECT_TRUE(ask(ReadPeriods { 0, 1 }).value()["notice"].is_null());
    }

} // namespace
} // namespace fokusari::core
