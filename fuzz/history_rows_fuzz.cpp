// SPDX-License-Identifier: MIT
// Rows of any values and types written straight into a history file (as an edited or
// damaged file may hold them), then read back through the store. Besides not crashing:
// every period handed on is within the bounds a message from the page must meet, every
// row is either handed on or counted as skipped, and what is handed on becomes CSV rows
// and a read answer that parses.

#include "fokusari/core/bridge_json.hpp"
#include "fokusari/core/history_csv.hpp"
#include "fokusari/core/history_service.hpp"
#include "fokusari/core/history_store.hpp"
#include "require.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

using namespace fokusari::core;

// Reads typed values off the input; an exhausted input gives NULLs.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool empty() const { return m_at >= m_size; }

    void bind_next(sqlite3_stmt* statement, int index)
    {
        switch (byte() % 5) {
        case 0:
            sqlite3_bind_null(statement, index);
            break;
        case 1:
            sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(word()));
            break;
        case 2: {
            std::uint64_t bits = word();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            sqlite3_bind_double(statement, index, value);
            break;
        }
        case 3: {
            auto bytes = run();
            sqlite3_bind_text(
                statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            auto bytes = run();
            sqlite3_bind_blob(
                statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }

private:
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint64_t word()
    {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | byte();
        return value;
    }
    std::string run()
    {
        std::size_t length = byte() % 40;
        std::string bytes;
        for (std::size_t i = 0; i < length && !empty(); ++i)
            bytes.push_back(static_cast<char>(byte()));
        return bytes;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

struct Scratch {
    std::filesystem::path folder;
    Scratch()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "fokusari-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

struct Fixture {
    Scratch scratch;
    HistoryStore store { scratch.folder / "history.sqlite3" };
    sqlite3* raw = nullptr;

    Fixture()
    {
        require(store
                    .append(PeriodRecord { std::string(16, 'k'), PeriodMode::Pomodoro, 0, 1000, 0,
                        60, 1, PeriodOutcome::Finished, "", "" })
                    .has_value());
        require(sqlite3_open((scratch.folder / "history.sqlite3").c_str(), &raw) == SQLITE_OK);
        sqlite3_busy_timeout(raw, 1000);
        // Write what a hand or a tool could write: the schema's CHECKs are not in its way.
        // Nothing here needs to outlast a crash, so no waiting for the disk.
        require(sqlite3_exec(raw, "PRAGMA ignore_check_constraints=ON; PRAGMA synchronous=OFF",
                    nullptr, nullptr, nullptr)
            == SQLITE_OK);
    }
    ~Fixture() { sqlite3_close(raw); }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    require(sqlite3_exec(
                f.raw, "BEGIN; DELETE FROM periods; DELETE FROM tasks;", nullptr, nullptr, nullptr)
        == SQLITE_OK);
    sqlite3_stmt* task = nullptr;
    sqlite3_stmt* period = nullptr;
    require(sqlite3_prepare_v2(f.raw,
                "INSERT OR IGNORE INTO tasks (id, task_id, name) VALUES (?1, coalesce(?2, ''),"
                " coalesce(?3, ''))",
                -1, &task, nullptr)
        == SQLITE_OK);
    require(sqlite3_prepare_v2(f.raw,
                "INSERT OR IGNORE INTO periods (period_key, mode, started_at, ended_at,"
                " utc_offset_minutes, planned_seconds, counted_seconds, outcome, task)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                -1, &period, nullptr)
        == SQLITE_OK);
    Reader input(data, size);
    std::size_t rows = 0;
    for (int n = 1; n <= 16 && !input.empty(); ++n) {
        sqlite3_bind_int64(task, 1, n);
        input.bind_next(task, 2);
        input.bind_next(task, 3);
        sqlite3_step(task);
        sqlite3_reset(task);
        for (int column = 1; column <= 8; ++column)
            input.bind_next(period, column);
        // Now and then a task that is not there.
        sqlite3_bind_int64(period, 9, n % 7 == 0 ? 1000 + n : n);
        if (sqlite3_step(period) == SQLITE_DONE && sqlite3_changes(f.raw) == 1)
            ++rows;
        sqlite3_reset(period);
    }
    sqlite3_finalize(task);
    sqlite3_finalize(period);
    require(sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);

    auto skipped_before = f.store.rows_skipped();
    std::size_t handed = 0;
    PeriodsRead all;
    require(f.store
                .for_each_period([&](const PeriodRecord& record) {
                    ++handed;
                    require(!period_problem(record));
                    auto row = csv_row(record);
                    require(row.size() >= 2 && row.ends_with("\r\n"));
                    all.add(record);
                })
                .has_value());
    require(handed + (f.store.rows_skipped() - skipped_before) == rows);
    // What the page would be sent for these rows is built without throwing.
    require(!reply_script(BridgeReply { 1, periods_json(all, 0, std::nullopt) }).empty());

    auto read = f.store.periods_between(0, max_instant_ms);
    require(read.has_value());
    require(read->task_of.size() == read->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
        auto record = read->joined(i);
        require(!period_problem(record) && record.ended_at_ms > 0);
        require(read->periods[i].task_name.empty());
    }
    // Every task held once, and the answer built from the read names only tasks it sends.
    for (std::size_t i = 0; i < read->tasks.size(); ++i)
        for (std::size_t j = i + 1; j < read->tasks.size(); ++j)
            require(!(read->tasks[i] == read->tasks[j]) || read->tasks[i].id.empty());
    auto answer = periods_json(*read, 0, std::nullopt);
    for (const auto& row : answer["periods"])
        require(row["task"].is_null() || row["task"].get<std::size_t>() < answer["tasks"].size());
    // Names left in the file and read as the answer is made give the same answer.
    auto later = f.store.periods_between(0, max_instant_ms, HistoryStore::TaskNames::Later);
    require(later.has_value());
    auto later_answer = periods_answer(*later, 0, std::nullopt,
        [&](std::size_t task) { return f.store.task_name(later->task_rows[task]); });
    require(later_answer.has_value());
    require((*later_answer)["periods"] == answer["periods"]);
    require((*later_answer)["tasks"] == answer["tasks"]);
    require(!reply_script(BridgeReply { 1, std::move(answer) }).empty());
    auto ends = f.store.finished_focus_ends(0, max_instant_ms);
    require(ends.has_value());
    for (auto end : *ends)
        require(end >= 0 && end <= max_instant_ms);
    return 0;
}
