// SPDX-License-Identifier: MIT
#include "fokusari/core/history_recovery.hpp"
#include "fokusari/core/history_store.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fokusari::core {
namespace {

    namespace fs = std::filesystem;

    // A folder of its own per test, removed afterwards.
    class HistoryFolder : public ::testing::Test {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/fokusari-history-XXXXXX";
            // mkdtemp writes the chosen name over the X's, so the pattern has to be an array of
            // its own and not a pointer to a literal. A failure here keeps the test body from
            // running.
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_folder = pattern;
        }
        void TearDown() override
        {
            // A test that takes away write permission may end early, and without it the owner
            // could not remove what is inside the folder.
            fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(m_folder);
        }
        // Only the path: nothing is there until a test or a store creates it.
        fs::path file() const { return m_folder / "history.sqlite3"; }

        // A clock fixed at 2026-03-01 08:30:00 UTC, so moved-aside names are known.
        static std::chrono::system_clock::time_point fixed_now()
        {
            // A file moved aside under this clock ends in ".damaged-20260301-083000", the name the
            // tests look for.
            return std::chrono::system_clock::time_point(std::chrono::seconds(1772353800));
        }

        fs::path m_folder;
    };

    // The key is one byte repeated 16 times, so two calls with different bytes give different
    // periods and the same byte gives the same period to the store. Unless a test changes it, the
    // result is a finished focus period without a task.
    PeriodRecord period(char key_byte, std::int64_t start_ms, std::int64_t end_ms,
        std::string task_id = "", std::string task_name = "")
    {
        PeriodRecord record;
        record.key = std::string(16, key_byte);
        record.mode = PeriodMode::Pomodoro;
        record.started_at_ms = start_ms;
        record.ended_at_ms = end_ms;
        record.utc_offset_minutes = 60;
        record.planned_seconds = 1500;
        // Whole seconds of the span, rounded down: 1000 to 61000 counts 60, and a period of 500 ms
        // counts 0.
        record.counted_seconds = static_cast<int>((end_ms - start_ms) / 1000);
        record.outcome = PeriodOutcome::Finished;
        record.task_id = std::move(task_id);
        record.task_name = std::move(task_name);
        return record;
    }

    // Binary mode keeps the bytes as they are, for comparing a file before and after. A file that
    // cannot be opened gives an empty string.
    std::string read_bytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs SQL on the file through a connection of the test's own.
    void run_sql(const fs::path& file, const std::string& sql)
    {
        // This connection goes around the store's own bounds, so rows the store would refuse can
        // be planted, while the CHECK clauses of the tables still apply. SQLite does not normally
        // enforce foreign keys on a new connection, which lets a planted period name a task row
        // that does not exist.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql;
        // The message is allocated by SQLite and has to be given back to it; on success the
        // pointer is null, which sqlite3_free accepts.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // A read with each period's task filled in, as the tests compare periods whole.
    std::expected<std::vector<PeriodRecord>, std::string> read_between(
        HistoryStore& store, std::int64_t from_ms, std::int64_t to_ms)
    {
        auto read = store.periods_between(from_ms, to_ms);
        if (!read)
            return std::unexpected(read.error());
        std::vector<PeriodRecord> periods;
        // The read keeps tasks apart from periods; joined(i) puts the task of period i back into a
        // copy, so that it can be compared with the record that was written.
        for (std::size_t i = 0; i < read->size(); ++i)
            periods.push_back(read->joined(i));
        return periods;
    }

    std::int64_t pragma(const fs::path& file, const char* sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        std::int64_t value = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    TEST_F(HistoryFolder, NewFileHasTheCurrentSchemaInWalMode)
    {
        HistoryStore store(file());
        ASSERT_TRUE(store.append(period(1, 1000, 61000)).has_value());
        EXPECT_EQ(pragma(file(), "PRAGMA user_version"), history_schema_version);
        // WAL mode is recorded in the file itself, so a second connection that never asked for it
        // reports it too.
        sqlite3* db = nullptr;
        sqlite3_open(file().c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is compared
        // first.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    TEST_F(HistoryFolder, HostileTaskNamesAreStoredAsTheyAre)
    {
        // Quotes that would end an SQL literal, text that looks like bound parameters, a NUL byte,
        // line breaks with accents and quotes, and a name of 16384 bytes. The one with the NUL is
        // given its length of 10, since a string built from the bare pointer would stop after
        // three characters.
        const std::string names[] = {
            "'); DROP TABLE periods; --",
            "Robert\"; DELETE FROM tasks WHERE 1=1; --",
            "?1 ?2 :name @x $y",
            std::string("nul\0inside", 10),
            "línea 1\r\nlínea 2, \"citada\"",
            std::string(16 * 1024, 'x'),
        };
        HistoryStore store(file());
        char key = 1;
        for (const auto& name : names) {
            SCOPED_TRACE(name.substr(0, 40));
            // Period k runs from k * 1000 to k * 1000 + 500, so the ranges do not touch and the
            // read below finds just the row written in this round.
            auto record
                = period(key, key * 1000, key * 1000 + 500, "id-" + std::to_string(key), name);
            ++key;
            ASSERT_TRUE(store.append(record).has_value());
            auto read = read_between(store, record.started_at_ms, record.ended_at_ms);
            ASSERT_TRUE(read.has_value()) << read.error();
            ASSERT_EQ(read->size(), 1u);
            // The whole record is compared, so a name cut at the NUL or changed by quoting would
            // show.
            EXPECT_EQ(read->front(), record);
        }
        auto all = read_between(store, 0, 1'000'000);
        ASSERT_TRUE(all.has_value());
        EXPECT_EQ(all->size(), std::size(names));
    }

    TEST_F(HistoryFolder, ASecondWriteOfTheSamePeriodIsIgnored)
    {
        HistoryStore store(file());
        auto record = period(7, 1000, 2000, "t", "Write");
        ASSERT_TRUE(store.append(record).has_value());
        auto again = record;
        // Same key, other content. The second append reports success yet changes nothing: the
        // first write wins, so a caller may send a period again without counting it twice.
        again.counted_seconds = 99;
        ASSERT_TRUE(store.append(again).has_value());
        auto read = read_between(store, 0, 10'000);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->front().counted_seconds, record.counted_seconds);
    }

    TEST_F(HistoryFolder, ReadsThePeriodsThatOverlapTheRange)
    {
        // The expected lists follow one rule: a period is in the range if it ends after "from" and
        // starts before "to". For 1999 to 3001 the first qualifies because 2000 > 1999 and the
        // second because 3000 < 3001; for 2000 to 3000 both miss by equality. The period of no
        // length at 6000 is found by a range that lies around it.
        HistoryStore store(file());
        // [1000, 2000), [3000, 5000), [6000, 6000]
        ASSERT_TRUE(store.append(period(1, 1000, 2000)).has_value());
        ASSERT_TRUE(store.append(period(2, 3000, 5000)).has_value());
        ASSERT_TRUE(store.append(period(3, 6000, 6000)).has_value());
        const struct {
            std::int64_t from, to;
            std::vector<std::int64_t> starts;
        } cases[] = {
            { 0, 10'000, { 1000, 3000, 6000 } },
            { 2000, 3000, {} }, // touching ends are not overlaps
            { 1999, 3001, { 1000, 3000 } },
            { 4000, 4001, { 3000 } }, // inside one period
            { 5999, 6001, { 6000 } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
            auto read = read_between(store, c.from, c.to);
            ASSERT_TRUE(read.has_value());
            std::vector<std::int64_t> starts;
            for (const auto& p : *read)
                starts.push_back(p.started_at_ms);
            EXPECT_EQ(starts, c.starts);
        }
    }

    TEST_F(HistoryFolder, FocusEndsAreThoseOfFinishedFocusPeriodsInTheRange)
    {
        HistoryStore store(file());
        // The skipped period and the break end at 4000 and 6000, well inside the range asked for
        // below, so only their outcome and their mode can keep them out.
        auto skipped = period(2, 3000, 4000);
        skipped.outcome = PeriodOutcome::Skipped;
        auto a_break = period(3, 5000, 6000);
        a_break.mode = PeriodMode::ShortBreak;
        for (const auto& record :
            { period(1, 1000, 2000), skipped, a_break, period(4, 7000, 8000) })
            ASSERT_TRUE(store.append(record).has_value());
        auto ends = store.finished_focus_ends(2000, 8000);
        ASSERT_TRUE(ends.has_value()) << ends.error();
        // The lower end of the range belongs to it: the first period ends at exactly 2000 and is
        // returned.
        EXPECT_EQ(*ends, std::vector<std::int64_t> { 2000 }); // 8000 is past the range
    }

    TEST_F(HistoryFolder, MigratesAFileOfTheFirstVersionKeepingItsRows)
    {
        {
            // The first released schema, as a file written by that version would hold it.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
            // This schema has no place for notices and no period_span table, so the store has to
            // add both while it keeps the row. The stored numbers matter as well: mode 2 has to
            // come back as LongBreak, which ties the enum to what older files hold.
            const char* v1
                = "PRAGMA journal_mode=WAL;"
                  "CREATE TABLE tasks (id INTEGER PRIMARY KEY, task_id TEXT NOT NULL,"
                  " name TEXT NOT NULL, UNIQUE (task_id, name));"
                  "CREATE TABLE periods (id INTEGER PRIMARY KEY, period_key BLOB NOT NULL"
                  " UNIQUE, mode INTEGER NOT NULL CHECK (mode BETWEEN 0 AND 2),"
                  " started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL CHECK"
                  " (ended_at >= started_at), utc_offset_minutes INTEGER NOT NULL,"
                  " planned_seconds INTEGER NOT NULL, counted_seconds INTEGER NOT NULL,"
                  " outcome INTEGER NOT NULL CHECK (outcome IN (0, 1)),"
                  " task INTEGER REFERENCES tasks (id));"
                  "CREATE INDEX periods_by_end ON periods (ended_at);"
                  "INSERT INTO tasks VALUES (1, 'a', 'Old task');"
                  "INSERT INTO periods VALUES (1, zeroblob(16), 2, 5000, 905000, -180,"
                  " 900, 900, 0, 1);"
                  "PRAGMA user_version=1;";
            ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK);
            // Closing the last connection moves what is in the WAL into the main file, so the
            // store starts from one complete file.
            sqlite3_close(db);
        }
        HistoryStore store(file());
        auto read = read_between(store, 0, 1'000'000);
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->front().mode, PeriodMode::LongBreak);
        EXPECT_EQ(read->front().utc_offset_minutes, -180);
        EXPECT_EQ(read->front().task_name, "Old task");
        // The version has to move along with the tables; otherwise the next start would try to
        // migrate the same file again.
        EXPECT_EQ(pragma(file(), "PRAGMA user_version"), history_schema_version);
        auto notice = store.peek_notice(); // the table version 2 added
        ASSERT_TRUE(notice.has_value()) << notice.error();
        EXPECT_FALSE(notice->has_value());
    }

    TEST_F(HistoryFolder, AFileOfANewerVersionIsLeftAloneByteForByte)
    {
        {
            sqlite3* db = nullptr;
            sqlite3_open(file().c_str(), &db);
            // The file stays in SQLite's default journal mode, so a store that switched it to WAL
            // before looking at the version would alter the header.
            sqlite3_exec(
                db, "CREATE TABLE future (x); PRAGMA user_version=99;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        auto before = read_bytes(file());
        HistoryStore store(file());
        // Both writing and reading are refused for such a file, and the reason says that it is
        // newer and not that it is damaged, so it is not moved aside either.
        auto written = store.append(period(1, 0, 1000));
        ASSERT_FALSE(written.has_value());
        EXPECT_NE(written.error().find("newer"), std::string::npos) << written.error();
        EXPECT_FALSE(read_between(store, 0, 1000).has_value());
        EXPECT_EQ(read_bytes(file()), before); // its journal mode (bytes 18-19) included
        // A -wal file here would show that the store had begun to work on the file in WAL mode.
        EXPECT_FALSE(fs::exists(m_folder / "history.sqlite3-wal"));
    }

    // Damage of several kinds: the file is kept under a dated name, a new history starts,
    // the write that met the damage still lands, and the user is told exactly once.
    TEST_F(HistoryFolder, ADamagedFileIsMovedAsideAndANewOneStarted)
    {
        const struct {
            const char* kind;
            // A plain function pointer is enough because the lambdas below capture nothing.
            void (*damage)(const fs::path&);
        } cases[] = {
            { "not a database",
                [](const fs::path& path) {
                    // Opening for output empties the file, and the temporary stream closes it at
                    // the end of the statement, before any store looks at it.
                    std::ofstream(path) << "these are not the bytes of an SQLite file\n";
                } },
            { "garbled pages",
                [](const fs::path& path) {
                    {
                        // The inner block closes this store before the bytes are overwritten. On
                        // close the WAL is written back into the file, so the noise lands on pages
                        // that hold the rows and no log is left to cover it.
                        HistoryStore healthy(path);
                        for (char k = 1; k < 100; ++k)
                            (void)healthy.append(period(k, k * 1000, k * 1000 + 1));
                    }
                    // Overwrite everything after the header page with noise.
                    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                    // With pages of 4096 bytes the first page stays whole, so the file still
                    // passes for a database and the damage is met only when other pages are read.
                    // The 12288 bytes written are the next three pages.
                    file.seekp(4096);
                    for (int i = 0; i < 4096 * 3; ++i)
                        file.put(static_cast<char>(i * 7919));
                } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.kind);
            // Each case needs an empty folder: the clock is fixed, so the file of the case before
            // would already hold the same dated name.
            fs::remove_all(m_folder);
            fs::create_directory(m_folder);
            c.damage(file());
            HistoryStore store(file(), fixed_now);
            // The outcome of this read is left open. It may be the call that meets the damage, and
            // what matters is that the write after it lands.
            auto read = read_between(store, 0, 1'000'000'000);
            auto written = store.append(period(42, 5000, 6000));
            ASSERT_TRUE(written.has_value()) << written.error();
            auto aside = m_folder / "history.sqlite3.damaged-20260301-083000";
            EXPECT_TRUE(fs::exists(aside));
            auto now = read_between(store, 0, 1'000'000'000);
            ASSERT_TRUE(now.has_value()) << now.error();
            // Only the period just written is there; none of the 99 earlier ones of the second
            // case come back.
            EXPECT_EQ(now->size(), 1u);
            auto notice = store.peek_notice();
            ASSERT_TRUE(notice.has_value());
            // There are two levels: the outer result says that the notice could be looked up, the
            // inner one that there is a notice.
            ASSERT_TRUE(notice->has_value());
            EXPECT_NE(
                (*notice)->text.find("history.sqlite3.damaged-20260301-083000"), std::string::npos);
            (void)read;
        }
    }

    TEST_F(HistoryFolder, AnUnwritablePlaceGivesReasonsAndRecovers)
    {
        // A folder in the file's place cannot be opened by anyone, root included.
        fs::create_directory(file());
        // One store is used before and after the place becomes usable, which shows that a failed
        // opening is not remembered and that a later call tries again.
        HistoryStore store(file());
        auto written = store.append(period(1, 0, 1000));
        ASSERT_FALSE(written.has_value());
        EXPECT_NE(written.error().find("cannot be opened"), std::string::npos) << written.error();
        EXPECT_FALSE(read_between(store, 0, 1000).has_value());
        // Nothing was moved aside: the place was not damaged, only unusable.
        EXPECT_TRUE(fs::is_directory(file()));

        fs::remove(file());
        // The same period that was refused above is accepted now, so the failed attempt left
        // nothing behind.
        EXPECT_TRUE(store.append(period(1, 0, 1000)).has_value());
    }

    TEST_F(HistoryFolder, AReadOnlyFolderGivesAReasonNotACrash)
    {
        // Root may write whatever the permission bits say, so the refusal would not happen and the
        // test could not tell anything.
        if (geteuid() == 0)
            GTEST_SKIP() << "permissions do not bind root";
        // Reading and entering the folder stay allowed; what is missing is the right to create a
        // file in it, which SQLite needs for the database and for its -wal and -shm files.
        fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
        HistoryStore store(file());
        auto written = store.append(period(1, 0, 1000));
        ASSERT_FALSE(written.has_value());
        EXPECT_FALSE(written.error().empty());
        fs::permissions(m_folder, fs::perms::owner_all);
        EXPECT_TRUE(store.append(period(1, 0, 1000)).has_value());
    }

    TEST_F(HistoryFolder, ANoticeStaysUntilAcknowledgedAcrossRestarts)
    {
        // Bytes that are no database make the store replace the file, which is what gives rise to
        // a notice.
        std::ofstream(file()) << "not a database";
        std::int64_t id = 0;
        {
            HistoryStore store(file(), fixed_now);
            // This write meets the damaged file and starts the new one, so the notice exists by
            // the time it is asked for.
            ASSERT_TRUE(store.append(period(1, 0, 1000)).has_value());
            auto first = store.peek_notice();
            ASSERT_TRUE(first.has_value() && first->has_value());
            auto second = store.peek_notice(); // reading is not showing
            ASSERT_TRUE(second.has_value());
            EXPECT_EQ(*second, *first);
            id = (*first)->id;
        }
        // Stands for the program's next start. It can know the notice only from the file, and
        // finding the same id shows that the id is stored and not handed out anew.
        HistoryStore restarted(file(), fixed_now);
        auto kept = restarted.peek_notice();
        ASSERT_TRUE(kept.has_value() && kept->has_value());
        EXPECT_EQ((*kept)->id, id);
        ASSERT_TRUE(restarted.acknowledge_notice(id).has_value());
        ASSERT_TRUE(restarted.acknowledge_notice(id).has_value()); // twice is harmless
        auto gone = restarted.peek_notice();
        ASSERT_TRUE(gone.has_value());
        EXPECT_FALSE(gone->has_value());
    }

    TEST_F(HistoryFolder, ATaskIsStoredOncePerIdAndName)
    {
        HistoryStore store(file());
        ASSERT_TRUE(store.append(period(1, 1000, 2000, "t", "Write")).has_value());
        ASSERT_TRUE(store.append(period(2, 3000, 4000, "t", "Write")).has_value());
        ASSERT_TRUE(store.append(period(3, 5000, 6000, "t", "Rewrite")).has_value());
        // Three periods need two task rows, ("t", "Write") and ("t", "Rewrite"). A renamed task
        // gets a new row, so earlier periods keep the name they were recorded under.
        EXPECT_EQ(pragma(file(), "SELECT count(*) FROM tasks"), 2);
        auto read = read_between(store, 0, 10'000);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 3u);
        EXPECT_EQ((*read)[1].task_name, "Write");
        EXPECT_EQ((*read)[2].task_name, "Rewrite");
    }

    // A read holds each task once however many periods name it: thousands of periods of
    // one task with the longest name must not become thousands of copies of it.
    TEST_F(HistoryFolder, AReadHoldsEachTaskOnce)
    {
        const std::string longest(max_task_name_bytes, 'n');
        {
            HistoryStore store(file());
            for (int n = 0; n < 300; ++n) {
                // Odd numbers belong to task "a" with the longest name, even ones to "b" with a
                // short one, so the two tasks alternate from period to period, starting with "b".
                auto record = period(0, n * 10'000LL, n * 10'000LL + 5000, n % 2 ? "a" : "b",
                    n % 2 ? longest : "Short");
                // The helper's repeated byte gives too few keys for 300 periods, so each gets a
                // text of its own, filled with dots to the required 16 bytes: "key-1007" and eight
                // dots.
                record.key = "key-" + std::to_string(1000 + n);
                record.key.resize(16, '.');
                ASSERT_TRUE(store.append(record).has_value());
            }
        }
        // A period naming a task row that is not there (read without a task), and one
        // naming a task row out of bounds (skipped and counted, like any bad row).
        run_sql(file(),
            "INSERT INTO tasks (id, task_id, name) VALUES (90, 'long', zeroblob(20000));"
            "INSERT INTO periods (period_key, mode, started_at, ended_at, utc_offset_minutes,"
            " planned_seconds, counted_seconds, outcome, task) VALUES"
            " (x'01010101010101010101010101010101', 0, 1, 2, 0, 1500, 1, 0, 77),"
            " (x'02020202020202020202020202020202', 0, 3, 4, 0, 1500, 1, 0, 90)");
        HistoryStore store(file());
        auto read = store.periods_between(0, max_instant_ms);
        ASSERT_TRUE(read.has_value()) << read.error();
        // 300 from the loop and one of the two planted: the period that names row 77 is kept
        // without a task, the one that names row 90 is dropped for its task's bad name.
        ASSERT_EQ(read->size(), 301u);
        EXPECT_EQ(store.rows_skipped(), 1u);
        // Tasks are listed in the order in which the rows first use them, and the first period of
        // the loop has the even number 0, so "b" comes first.
        EXPECT_EQ(read->tasks, (std::vector<HistoryTask> { { "b", "Short" }, { "a", longest } }));
        // The planted period starts at 1 and ends at 2; the first one of the loop starts at 0 but
        // ends at 5000. That the planted one is at index 0 shows the order following the end
        // instants.
        EXPECT_FALSE(read->task_of[0].has_value()); // the missing task
        for (std::size_t i = 1; i < read->size(); ++i) {
            // The name is not copied into each period; task_of leads to the single entry in tasks,
            // and joined() brings the two together on demand. Index i holds the loop's period i -
            // 1, hence the task (i - 1) % 2.
            EXPECT_TRUE(read->periods[i].task_name.empty());
            EXPECT_EQ(read->task_of[i], std::optional<std::size_t>((i - 1) % 2));
        }
        EXPECT_EQ(read->joined(2).task_name, longest);

        // Left in the file, the names are read one by one: the bad name is refused only
        // then, and the pairing of an empty id with a name is checked without the name.
        run_sql(file(),
            "INSERT INTO tasks (id, task_id, name) VALUES (91, '', 'no id'), (92, '', '');"
            "INSERT INTO periods (period_key, mode, started_at, ended_at, utc_offset_minutes,"
            " planned_seconds, counted_seconds, outcome, task) VALUES"
            " (x'03030303030303030303030303030303', 0, 5, 6, 0, 1500, 1, 0, 91),"
            " (x'04040404040404040404040404040404', 0, 7, 8, 0, 1500, 1, 0, 92)");
        // A store of its own, so that its count of skipped rows starts at zero.
        HistoryStore later_store(file());
        auto later = later_store.periods_between(0, max_instant_ms, HistoryStore::TaskNames::Later);
        ASSERT_TRUE(later.has_value()) << later.error();
        // The 300 of the loop, the one naming row 77, the one naming row 90, whose name has not
        // been looked at yet, and the one naming row 92, where id and name are both empty. Row 91
        // pairs an empty id with a name and is the one skipped row.
        ASSERT_EQ(later->size(), 303u); // the long one held, the nameless id refused
        EXPECT_EQ(later_store.rows_skipped(), 1u);
        // task_rows runs parallel to tasks and gives, for each entry, the row to pass to
        // task_name().
        ASSERT_EQ(later->task_rows.size(), later->tasks.size());
        for (std::size_t i = 0; i < later->tasks.size(); ++i) {
            EXPECT_TRUE(later->tasks[i].name.empty());
            // The answer has three forms: an error if the read fails, an empty optional if the row
            // is missing or its name is refused, or the name itself.
            auto name = later_store.task_name(later->task_rows[i]);
            ASSERT_TRUE(name.has_value()) << name.error();
            const auto& id = later->tasks[i].id;
            if (id == "long")
                EXPECT_FALSE(name->has_value());
            else
                EXPECT_EQ(**name, id == "a" ? longest : id == "b" ? "Short" : "");
        }
        // Refusing the name of "long" has added one to the count, although its period was handed
        // out by the read before.
        EXPECT_EQ(later_store.rows_skipped(), 2u);
        // A row number that does not exist is not an error; the call succeeds and holds no name.
        EXPECT_FALSE(later_store.task_name(12345)->has_value());
    }

    TEST_F(HistoryFolder, APeriodOutOfBoundsIsRefusedNotStored)
    {
        HistoryStore store(file());
        auto bad = period(1, 5000, 1000); // ends before it starts
        EXPECT_FALSE(store.append(bad).has_value());
        auto short_key = period(2, 0, 1000);
        // A key has to be exactly 16 bytes long, and this one has three.
        short_key.key = "abc";
        EXPECT_FALSE(store.append(short_key).has_value());
        // The read shows that nothing of the refused periods was kept and that the store still
        // works after refusing them.
        auto read = read_between(store, 0, 10'000);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->empty());
    }

    // Rows a hand or a tool put in the file: each is skipped and counted, the good ones
    // around it still read, and the export leaves it out.
    TEST_F(HistoryFolder, StoredRowsOutOfBoundsAreSkippedAndCounted)
    {
        {
            HistoryStore store(file());
            ASSERT_TRUE(store.append(period(1, 1000, 2000, "t", "Good")).has_value());
        }
        // The values stand for key, mode, start, end, offset, planned seconds, counted seconds and
        // outcome. Each row passes the CHECK clauses of the table yet has one value the store does
        // not accept. The text key has 16 characters but is no blob, and 60.5 stays a fraction in
        // an INTEGER column because SQLite converts only what it can without loss.
        const char* bad_rows[] = {
            "x'02020202020202020202020202020202', 0, 1000, 2000, -2147483648, 1500, 1, 0",
            "x'03030303030303030303030303030303', 0, 1000, 2000, 60, 0, 1, 0",
            "x'04040404040404040404040404040404', 0, 1000, 2000, 60, 1500, -5, 0",
            "x'05050505050505050505050505050505', 0, 1000, 2000, 60, 1500, 99999999999, 0",
            "x'0606', 0, 1000, 2000, 60, 1500, 1, 0",
            "'text key 16 byte', 0, 1000, 2000, 60, 1500, 1, 0",
            "x'07070707070707070707070707070707', 0, -1000, 2000, 60, 1500, 1, 0",
            "x'09090909090909090909090909090909', 0, 1000, 2000, 60.5, 1500, 1, 0",
            "x'0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a', 0, 1000, 300000000000000, 60, 1500, 1, 0",
        };
        for (const char* row : bad_rows)
            run_sql(file(),
                std::string("INSERT INTO periods (period_key, mode, started_at, ended_at,"
                            " utc_offset_minutes, planned_seconds, counted_seconds, outcome)"
                            " VALUES (")
                    + row + ")");
        HistoryStore store(file());
        auto read = read_between(store, 0, 10'000);
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->front().task_name, "Good");
        // Eight of the nine bad rows are met here and counted, while the one good row between them
        // is still returned.
        EXPECT_EQ(store.rows_skipped(), std::size(bad_rows) - 1); // the last ends past the range
        std::size_t visited = 0;
        // This walk goes over the whole file, so it also meets the ninth row. The count carries on
        // from the read before: 8 + 9 is 17, which is 2 * 9 - 1.
        ASSERT_TRUE(store.for_each_period([&](const PeriodRecord&) { ++visited; }).has_value());
        EXPECT_EQ(visited, 1u);
        EXPECT_EQ(store.rows_skipped(), 2 * std::size(bad_rows) - 1);
        auto ends = store.finished_focus_ends(0, max_instant_ms);
        ASSERT_TRUE(ends.has_value());
        // The good row and the eight bad ones that end at 2000 make nine; the ninth bad row ends
        // past max_instant_ms. Only the end is read here, so faults in the other columns do not
        // matter.
        EXPECT_EQ(ends->size(), std::size(bad_rows)); // the end instants alone are in bounds
    }

    // The read bounds its scan by the longest period stored: a long one (paused over a
    // weekend) still overlaps every day it spans, in a new file and in a migrated one.
    TEST_F(HistoryFolder, ALongPeriodIsFoundInEveryRangeItOverlaps)
    {
        const std::int64_t day = 24 * 60 * 60 * 1000;
        // Three days long, with the other two periods placed on day 1 and day 20, far from each
        // range read below.
        auto weekend = period(9, 10 * day, 13 * day);
        // The helper would count all 259200 seconds of the span; a paused period counts only the
        // time it ran.
        weekend.counted_seconds = 1500;
        for (bool migrated : { false, true }) {
            SCOPED_TRACE(migrated ? "migrated" : "new");
            // The second round needs a new file. The stores of the first are closed by then, which
            // also removes their -wal and -shm files, so the database is all there is to delete.
            fs::remove(file());
            {
                HistoryStore store(file());
                ASSERT_TRUE(store.append(period(1, day, day + 1000)).has_value());
                ASSERT_TRUE(store.append(weekend).has_value());
                ASSERT_TRUE(store.append(period(2, 20 * day, 20 * day + 1000)).has_value());
            }
            // Puts the file back to version 2, which had no period_span. The next store then has
            // to work out the longest span from the rows already there.
            if (migrated)
                run_sql(file(), "DROP TABLE period_span; PRAGMA user_version=2;");
            HistoryStore store(file());
            // Each range is one day of the three. For the range from day 10 to day 11 the period
            // ends on day 13, two days past it, so a scan over end instants has to reach beyond
            // the range by the longest span or it would miss the row.
            for (std::int64_t from : { 10 * day, 11 * day, 12 * day }) {
                auto read = read_between(store, from, from + day);
                ASSERT_TRUE(read.has_value()) << read.error();
                ASSERT_EQ(read->size(), 1u) << from / day;
                EXPECT_EQ(read->front(), weekend);
            }
            // 259200000 ms, the span of the long period, has to be there whether it was noted as
            // the periods were written or worked out by the migration.
            EXPECT_EQ(pragma(file(), "SELECT longest_ms FROM period_span"), 3 * day);
        }
    }

    // Garbles the root page of the index on end instants in a closed file.
    void damage_end_index(const fs::path& file)
    {
        // SQLite numbers pages from 1, so page p begins at (p - 1) times the page size: page 5 of
        // 4096 bytes begins at byte 16384.
        auto page
            = pragma(file, "SELECT rootpage FROM sqlite_master WHERE name = 'periods_by_end'");
        auto size = pragma(file, "PRAGMA page_size");
        ASSERT_GT(page, 1);
        // Opened for reading as well as writing, since a stream opened for output alone would
        // empty the file.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp((page - 1) * size);
        // The first byte of a page tells its type, and 0xff is none that SQLite knows, so reading
        // the page is reported as corruption.
        for (std::int64_t i = 0; i < size; ++i)
            out.put('\xff');
    }

    // The store closes when this returns, so the rows are in the main file and tests may write
    // over its pages. Periods start 10 seconds apart and last 5, so 600 of them end by 5995000 and
    // the longest span is 5000 ms.
    void fill(const fs::path& file, int periods)
    {
        HistoryStore store(file);
        for (int n = 0; n < periods; ++n) {
            auto record = period(0, n * 10'000LL, n * 10'000LL + 5000, "t", "Task");
            // The number has six digits, so the texts are equally long: "key-100007-pad" has 14
            // characters and two dots bring it to 16.
            record.key = "key-" + std::to_string(100000 + n) + "-pad";
            record.key.resize(16, '.');
            ASSERT_TRUE(store.append(record).has_value());
        }
    }

    // A period that starts after 100000000 ms, far past all those of fill(), so the two groups can
    // be read apart by their start.
    PeriodRecord later(char key_byte)
    {
        return period(key_byte, 100'000'000LL + key_byte, 100'000'000LL + key_byte + 1000);
    }

    TEST_F(HistoryFolder, ADamagedIndexIsRepairedKeepingEveryRow)
    {
        fill(file(), 600);
        damage_end_index(file());
        HistoryStore store(file(), fixed_now);
        // Adding a period also adds to the index on end instants, so this write is the call that
        // meets the garbled page, and it has to succeed all the same.
        ASSERT_TRUE(store.append(later(1)).has_value());
        auto all = read_between(store, 0, max_instant_ms);
        ASSERT_TRUE(all.has_value()) << all.error();
        // All 600 old rows and the new one. An index holds nothing that the table does not, so it
        // can be built again without loss.
        EXPECT_EQ(all->size(), 601u);
        EXPECT_FALSE(fs::exists(m_folder / "history.sqlite3.damaged-20260301-083000"));
        auto notice = store.peek_notice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_FALSE(notice->has_value()); // nothing was lost: nothing to tell
        // SQLite's integrity check returns the single row "ok" for a sound file and one row per
        // fault otherwise, so a count of 1 means that the repaired file passed.
        EXPECT_EQ(pragma(file(),
                      "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
            1);
    }

    // Garbles one page of a closed file.
    void damage_page(const fs::path& file, std::int64_t page)
    {
        auto size = pragma(file, "PRAGMA page_size");
        ASSERT_GT(page, 1);
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp((page - 1) * size);
        for (std::int64_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i * 7919 % 251));
    }

    // Damage in a table's own pages: the rows SQLite can still read are copied into a
    // new file, the damaged one is kept aside, and the user is told how many were kept.
    TEST_F(HistoryFolder, ADamagedTablePageLosesOnlyItsRows)
    {
        const struct {
            const char* kind;
            const char* page; // which page of the table to garble
            std::int64_t least, most; // periods kept of the 600
        } cases[] = {
            { "a leaf of periods amid others",
                "SELECT pageno FROM dbstat WHERE name = 'periods' AND pagetype = 'leaf'"
                " ORDER BY pageno LIMIT 1 OFFSET 3",
                500, 599 },
            { "the first leaf of periods",
                "SELECT pageno FROM dbstat WHERE name = 'periods' AND pagetype = 'leaf'"
                " ORDER BY pageno LIMIT 1",
                500, 599 },
            { "the root of periods (nothing of it can be reached)",
                "SELECT rootpage FROM sqlite_master WHERE name = 'periods'", 0, 0 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.kind);
            // The fixed clock gives the file set aside the same name in each case, so each begins
            // with an empty folder.
            fs::remove_all(m_folder);
            fs::create_directory(m_folder);
            fill(file(), 600);
            damage_page(file(), pragma(file(), c.page));
            HistoryStore store(file(), fixed_now);
            // The read that meets the damage recovers the file and then answers from the new one,
            // so the caller gets rows and no error.
            auto all = read_between(store, 0, max_instant_ms); // meets the damage
            ASSERT_TRUE(all.has_value()) << all.error();
            auto aside = m_folder / "history.sqlite3.damaged-20260301-083000";
            EXPECT_TRUE(fs::exists(aside));
            auto kept = static_cast<std::int64_t>(all->size());
            EXPECT_GE(kept, c.least);
            EXPECT_LE(kept, c.most);
            auto notice = store.peek_notice();
            ASSERT_TRUE(notice.has_value());
            ASSERT_TRUE(notice->has_value());
            // The notice gives the number kept in parentheses, and it has to match what a read
            // returns.
            EXPECT_NE((*notice)->text.find("(" + std::to_string(kept) + ")"), std::string::npos)
                << (*notice)->text;
            EXPECT_NE((*notice)->text.find(aside.filename().string()), std::string::npos);
            EXPECT_EQ(
                pragma(file(),
                    "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
                1);
            // The root case keeps no periods, and back() may not be called on an empty list.
            if (c.least > 0) {
                // Rows on both sides of the damage, with their task.
                EXPECT_EQ(all->back().started_at_ms, 599 * 10'000LL);
                // The name comes through the task row, so this shows that tasks were copied along
                // and that periods still point to the right one.
                EXPECT_EQ(all->back().task_name, "Task");
                // The longest span has to be carried into the new file too, since reads bound
                // their scan by it.
                EXPECT_EQ(pragma(file(), "SELECT longest_ms FROM period_span"), 5000);
            }
            ASSERT_TRUE(store.append(later(1)).has_value());
            auto now = read_between(store, 0, max_instant_ms);
            ASSERT_TRUE(now.has_value());
            // The new file takes writes as usual, and the period just added joins those that were
            // kept.
            EXPECT_EQ(static_cast<std::int64_t>(now->size()), kept + 1);
        }
    }

    // Two stores (two processes of the program) with the file open when its index is
    // damaged: one repairs it, the other follows to the repaired file, every period stays.
    TEST_F(HistoryFolder, TwoStoresOnADamagedFileKeepEveryPeriod)
    {
        fill(file(), 600);
        HistoryStore first(file(), fixed_now);
        HistoryStore second(file(), fixed_now);
        ASSERT_TRUE(first.peek_notice().has_value()); // both open, the index not yet read
        ASSERT_TRUE(second.peek_notice().has_value());
        // The page is garbled under two connections that are already open. fill() has closed its
        // store, so the rows and the index are in the main file by now.
        damage_end_index(file());
        ASSERT_TRUE(first.append(later(1)).has_value());
        // The first store has repaired the file by now, while this one opened it before the repair
        // and has to notice that. Writing to what it had open could lose the period.
        ASSERT_TRUE(second.append(later(2)).has_value());
        // The first store writes once more, after the other, to show that the two now work on the
        // same file.
        ASSERT_TRUE(first.append(later(3)).has_value());
        HistoryStore reader(file());
        auto all = read_between(reader, 0, max_instant_ms);
        ASSERT_TRUE(all.has_value()) << all.error();
        // The 600 of fill() and the three written since, as seen by a store that had no part in
        // the repair.
        EXPECT_EQ(all->size(), 603u);
        for (auto* store : { &first, &second }) {
            // Reading from 100000000 leaves out the rows of fill(), so each store has to find the
            // three late periods, including those written by the other.
            auto read = read_between(*store, 100'000'000LL, max_instant_ms);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->size(), 3u);
        }
    }

    // Another process sets the file aside (as a recovery does, holding the lock alone)
    // while this one has it open and is about to write: the write waits for the lock and
    // lands in the new file, not in the one set aside.
    TEST_F(HistoryFolder, AWriteDuringAnotherProcesssRecoveryLandsInTheNewFile)
    {
        // One pipe for each direction: the child reports on "ready" that its first write is done,
        // and the parent lets it go on through "go".
        int ready[2];
        int go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        // The parent has opened no store yet, so no SQLite connection is carried across the fork,
        // which SQLite does not allow.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's first write creates the file and leaves it open, so that the rename
            // below happens under a live connection.
            HistoryStore store(file());
            char byte = store.append(period(1, 0, 1000)).has_value() ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(go[0], &byte, 1);
            // _exit leaves at once, without the clean-up of the test framework; otherwise the
            // child would run TearDown and delete the folder the parent still uses. The exit code
            // carries the outcome of the second write.
            _exit(store.append(period(2, 2000, 3000)).has_value() ? 0 : 1);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ASSERT_EQ(byte, 1);
        // Blocked in flock(2): the child waits for the lock, its write not yet begun.
        auto waits_for_lock = [&] {
            // On Linux this file begins with the number of the system call the process is blocked
            // in. While the process runs it holds the word "running", no number can be read and
            // the comparison is false.
            std::ifstream in("/proc/" + std::to_string(child) + "/syscall");
            long number = -1;
            in >> number;
            return number == SYS_flock;
        };
        int status = 0;
        bool exited = false;
        {
            // Held until the end of this block, so the child cannot begin its write before all
            // three files have been renamed.
            auto lock = HistoryLock::take(file(), HistoryLock::Kind::Exclusive);
            ASSERT_TRUE(lock.has_value()) << lock.error();
            ASSERT_EQ(::write(go[1], "g", 1), 1);
            // Ends when the child is seen waiting, or when it has exited without waiting, which
            // would otherwise leave this loop running for good.
            while (!waits_for_lock() && !exited) {
                // With WNOHANG the call returns 0 while the child still runs, and the child's id
                // once it has ended.
                exited = waitpid(child, &status, WNOHANG) == child;
                usleep(1000);
            }
            // The child has the database open in WAL mode, so all three files exist. A rename does
            // not disturb open descriptors: they go on pointing at the files now called "aside",
            // which is where a careless write would end up.
            for (const char* suffix : { "", "-wal", "-shm" })
                fs::rename(file().string() + suffix, m_folder / (std::string("aside") + suffix));
        }
        // A child can be waited for only once, so this is left out if the loop above has already
        // collected its status.
        if (!exited) {
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Period 1 went aside with the old file, so the new one holds period 2 alone. Had the
        // write gone to the old file, nothing would exist at this path and the query would give
        // -1.
        EXPECT_EQ(pragma(file(), "SELECT count(*) FROM periods"), 1)
            << "the write went to the file set aside";
    }

    // Processes started together on a file that does not exist yet: exactly one makes
    // the schema, every first write lands. Repeated, since the race is one of timing.
    TEST_F(HistoryFolder, ProcessesStartingTogetherOnANewFileAllWrite)
    {
        constexpr int rounds = 8;
        constexpr int processes = 3;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            // Each round has its own folder, so each begins with no database and no leftover -wal
            // or -shm.
            auto folder = m_folder / std::to_string(round);
            fs::create_directory(folder);
            auto path = folder / "history.sqlite3";
            // The pipe serves as a starting gate: nothing is ever written to it, and a read from
            // it returns when its last write end is closed.
            int gate[2];
            ASSERT_EQ(pipe(gate), 0);
            std::vector<pid_t> children;
            for (int n = 0; n < processes; ++n) {
                pid_t child = fork();
                ASSERT_GE(child, 0);
                // The child first closes its own copy of the write end. If it kept it, the pipe
                // would never reach its end and the children would wait for each other.
                if (child == 0) {
                    ::close(gate[1]);
                    char byte;
                    // Every child waits here until the parent closes the gate's other end.
                    (void)!::read(gate[0], &byte, 1);
                    // Opened only after the gate, so that creating the file and its schema falls
                    // into the race as well.
                    HistoryStore store(path);
                    // The keys differ from child to child, so no write is dropped as a repeat and
                    // the rows can be counted.
                    auto written = store.append(period(static_cast<char>(n + 1), 0, 1000));
                    if (!written)
                        std::fprintf(stderr, "child %d: %s\n", n, written.error().c_str());
                    // As above, _exit keeps the child out of the framework's clean-up, which would
                    // remove the shared folder.
                    _exit(written ? 0 : 1);
                }
                children.push_back(child);
            }
            ::close(gate[0]);
            ::close(gate[1]);
            // All children are collected before the rows are counted, so no write is still under
            // way.
            for (pid_t child : children) {
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            // One row for each process, all in the same file. A smaller number would mean that a
            // write was lost or went to a file that another process had replaced.
            EXPECT_EQ(pragma(path, "SELECT count(*) FROM periods"), processes);
        }
    }

} // namespace
} // namespace fokusari::core
