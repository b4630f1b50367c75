// SPDX-License-Identifier: MIT
#include "fokusari/core/history_store.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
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
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_folder = pattern;
        }
        void TearDown() override
        {
            fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(m_folder);
        }
        fs::path file() const { return m_folder / "history.sqlite3"; }

        // A clock fixed at 2026-03-01 08:30:00 UTC, so moved-aside names are known.
        static std::chrono::system_clock::time_point fixed_now()
        {
            return std::chrono::system_clock::time_point(std::chrono::seconds(1772353800));
        }

        fs::path m_folder;
    };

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
        record.counted_seconds = static_cast<int>((end_ms - start_ms) / 1000);
        record.outcome = PeriodOutcome::Finished;
        record.task_id = std::move(task_id);
        record.task_name = std::move(task_name);
        return record;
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
        sqlite3* db = nullptr;
        sqlite3_open(file().c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    TEST_F(HistoryFolder, HostileTaskNamesAreStoredAsTheyAre)
    {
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
            auto record
                = period(key, key * 1000, key * 1000 + 500, "id-" + std::to_string(key), name);
            ++key;
            ASSERT_TRUE(store.append(record).has_value());
            auto read = store.periods_between(record.started_at_ms, record.ended_at_ms);
            ASSERT_TRUE(read.has_value()) << read.error();
            ASSERT_EQ(read->size(), 1u);
            EXPECT_EQ(read->front(), record);
        }
        auto all = store.periods_between(0, 1'000'000);
        ASSERT_TRUE(all.has_value());
        EXPECT_EQ(all->size(), std::size(names));
    }

    TEST_F(HistoryFolder, ASecondWriteOfTheSamePeriodIsIgnored)
    {
        HistoryStore store(file());
        auto record = period(7, 1000, 2000, "t", "Write");
        ASSERT_TRUE(store.append(record).has_value());
        auto again = record;
        again.counted_seconds = 99;
        ASSERT_TRUE(store.append(again).has_value());
        auto read = store.periods_between(0, 10'000);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->front().counted_seconds, record.counted_seconds);
    }

    TEST_F(HistoryFolder, ReadsThePeriodsThatOverlapTheRange)
    {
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
            auto read = store.periods_between(c.from, c.to);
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
        auto skipped = period(2, 3000, 4000);
        skipped.outcome = PeriodOutcome::Skipped;
        auto a_break = period(3, 5000, 6000);
        a_break.mode = PeriodMode::ShortBreak;
        for (const auto& record :
            { period(1, 1000, 2000), skipped, a_break, period(4, 7000, 8000) })
            ASSERT_TRUE(store.append(record).has_value());
        auto ends = store.finished_focus_ends(2000, 8000);
        ASSERT_TRUE(ends.has_value()) << ends.error();
        EXPECT_EQ(*ends, std::vector<std::int64_t> { 2000 }); // 8000 is past the range
    }

    TEST_F(HistoryFolder, MigratesAFileOfTheFirstVersionKeepingItsRows)
    {
        {
            // The first released schema, as a file written by that version would hold it.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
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
            sqlite3_close(db);
        }
        HistoryStore store(file());
        auto read = store.periods_between(0, 1'000'000);
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->front().mode, PeriodMode::LongBreak);
        EXPECT_EQ(read->front().utc_offset_minutes, -180);
        EXPECT_EQ(read->front().task_name, "Old task");
        EXPECT_EQ(pragma(file(), "PRAGMA user_version"), history_schema_version);
        auto notice = store.take_notice(); // the table version 2 added
        ASSERT_TRUE(notice.has_value()) << notice.error();
        EXPECT_FALSE(notice->has_value());
    }

    TEST_F(HistoryFolder, AFileOfANewerVersionIsLeftAlone)
    {
        {
            sqlite3* db = nullptr;
            sqlite3_open(file().c_str(), &db);
            sqlite3_exec(
                db, "CREATE TABLE future (x); PRAGMA user_version=99;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        HistoryStore store(file());
        auto written = store.append(period(1, 0, 1000));
        ASSERT_FALSE(written.has_value());
        EXPECT_NE(written.error().find("newer"), std::string::npos) << written.error();
        EXPECT_EQ(pragma(file(), "PRAGMA user_version"), 99);
        EXPECT_EQ(pragma(file(), "SELECT count(*) FROM sqlite_master WHERE name = 'periods'"), 0);
    }

    // Damage of several kinds: the file is kept under a dated name, a new history starts,
    // the write that met the damage still lands, and the user is told exactly once.
    TEST_F(HistoryFolder, ADamagedFileIsMovedAsideAndANewOneStarted)
    {
        const struct {
            const char* kind;
            void (*damage)(const fs::path&);
        } cases[] = {
            { "not a database",
                [](const fs::path& path) {
                    std::ofstream(path) << "these are not the bytes of an SQLite file\n";
                } },
            { "garbled pages",
                [](const fs::path& path) {
                    {
                        HistoryStore healthy(path);
                        for (char k = 1; k < 100; ++k)
                            (void)healthy.append(period(k, k * 1000, k * 1000 + 1));
                    }
                    // Overwrite everything after the header page with noise.
                    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                    file.seekp(4096);
                    for (int i = 0; i < 4096 * 3; ++i)
                        file.put(static_cast<char>(i * 7919));
                } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.kind);
            fs::remove_all(m_folder);
            fs::create_directory(m_folder);
            c.damage(file());
            HistoryStore store(file(), fixed_now);
            auto read = store.periods_between(0, 1'000'000'000);
            auto written = store.append(period(42, 5000, 6000));
            ASSERT_TRUE(written.has_value()) << written.error();
            auto aside = m_folder / "history.sqlite3.damaged-20260301-083000";
            EXPECT_TRUE(fs::exists(aside));
            auto now = store.periods_between(0, 1'000'000'000);
            ASSERT_TRUE(now.has_value()) << now.error();
            EXPECT_EQ(now->size(), 1u);
            auto notice = store.take_notice();
            ASSERT_TRUE(notice.has_value());
            ASSERT_TRUE(notice->has_value());
            EXPECT_NE(
                (*notice)->find("history.sqlite3.damaged-20260301-083000"), std::string::npos);
            auto again = store.take_notice();
            ASSERT_TRUE(again.has_value());
            EXPECT_FALSE(again->has_value());
            (void)read;
        }
    }

    TEST_F(HistoryFolder, AnUnwritablePlaceGivesReasonsAndRecovers)
    {
        // A folder in the file's place cannot be opened by anyone, root included.
        fs::create_directory(file());
        HistoryStore store(file());
        auto written = store.append(period(1, 0, 1000));
        ASSERT_FALSE(written.has_value());
        EXPECT_NE(written.error().find("cannot be opened"), std::string::npos) << written.error();
        EXPECT_FALSE(store.periods_between(0, 1000).has_value());
        // Nothing was moved aside: the place was not damaged, only unusable.
        EXPECT_TRUE(fs::is_directory(file()));

        fs::remove(file());
        EXPECT_TRUE(store.append(period(1, 0, 1000)).has_value());
    }

    TEST_F(HistoryFolder, AReadOnlyFolderGivesAReasonNotACrash)
    {
        if (geteuid() == 0)
            GTEST_SKIP() << "permissions do not bind root";
        fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
        HistoryStore store(file());
        auto written = store.append(period(1, 0, 1000));
        ASSERT_FALSE(written.has_value());
        EXPECT_FALSE(written.error().empty());
        fs::permissions(m_folder, fs::perms::owner_all);
        EXPECT_TRUE(store.append(period(1, 0, 1000)).has_value());
    }

} // namespace
} // namespace fokusari::core
