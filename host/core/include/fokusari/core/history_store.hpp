// SPDX-License-Identifier: MIT
#pragma once

// The period history: an append-only SQLite file in the data folder. One row per
// period that ran. The store opens its file on first use, brings its schema up to
// date, and never lets a damaged, unreadable or unwritable file stop the caller:
// damage is repaired or the file set aside and a new one begun (history_recovery.hpp),
// with a notice kept for the user when periods were set aside; any other failure
// comes back as a reason. Rows read back are checked like messages from the page: a
// row out of bounds is skipped and counted, never handed on.

#include "fokusari/core/history_notices.hpp"
#include "fokusari/core/history_period.hpp"
#include "fokusari/core/sqlite.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fokusari::core {

// The schema version this program writes; older files are migrated on open.
inline constexpr int history_schema_version = 3;

// A task as stored: the page's id and the name it had when a period ended.
struct HistoryTask {
    std::string id;
    std::string name;

    bool operator==(const HistoryTask&) const = default;
};

// Periods read back with each task once, however many periods name it: a period's
// `task_id` and `task_name` stay empty, `task_of[i]` indexes `tasks` (nothing: no task).
// A long name repeated over thousands of periods is then held, and sent, once.
struct PeriodsRead {
    std::vector<PeriodRecord> periods;
    std::vector<std::optional<std::size_t>> task_of;
    std::vector<HistoryTask> tasks;
    // A read that left the names in the file (`TaskNames::Later`): each task's row there,
    // for `HistoryStore::task_name`, and `tasks[i].name` empty. Empty when `tasks` holds
    // the names.
    std::vector<std::int64_t> task_rows;

    std::size_t size() const { return periods.size(); }
    // Appends `period`, its task joined with an equal one already held (a linear search:
    // for small sets built by hand; the store builds its answers by the task's row).
    void add(PeriodRecord period);
    // The i-th period with its task's id and name filled in.
    PeriodRecord joined(std::size_t i) const;
};

class HistoryStore {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit HistoryStore(std::filesystem::path file, Clock clock = std::chrono::system_clock::now);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Adds one period; a period whose key is already stored is left as it is. A period
    // out of bounds (history_period.hpp) is refused.
    std::expected<void, std::string> append(const PeriodRecord& period);

    // Whether a read holds its tasks' names or leaves them to be read one by one when
    // they are sent: a read of many long names then costs only what each answer carries.
    enum class TaskNames { Now, Later };

    // Periods that overlap [from, to), oldest end first.
    std::expected<PeriodsRead, std::string> periods_between(
        std::int64_t from_ms, std::int64_t to_ms, TaskNames names = TaskNames::Now);

    // The name of the task at `row` (`PeriodsRead::task_rows`); nothing when the row is
    // gone or its name is out of bounds, and then its periods are left out as any bad row.
    std::expected<std::optional<std::string>, std::string> task_name(std::int64_t row);

    // End instants of the finished focus periods that end in [from, to), oldest first.
    std::expected<std::vector<std::int64_t>, std::string> finished_focus_ends(
        std::int64_t from_ms, std::int64_t to_ms);

    // Every period, oldest end first, handed one by one (the export).
    std::expected<void, std::string> for_each_period(
        const std::function<void(const PeriodRecord&)>& visit);

    // The oldest notice for the user (a damaged file set aside). Reading it removes
    // nothing: it stays until `acknowledge_notice` says the page has shown it.
    std::expected<std::optional<HistoryNotice>, std::string> peek_notice();
    std::expected<void, std::string> acknowledge_notice(std::int64_t id);

    // Stored rows refused by the reads so far (out of bounds, wrong types).
    std::size_t rows_skipped() const { return m_rows_skipped; }

    const std::filesystem::path& file() const { return m_file; }

private:
    template <typename T> using Attempt = sqlite::Result<T>;
    struct Connection;

    Attempt<void> ensure_open();
    Attempt<void> open_and_migrate();
    std::expected<void, std::string> recover(const sqlite::Error& cause);
    void drop_connection();
    // Runs `work` on the open database; after damage is dealt with, `work` is tried again once.
    template <typename T>
    std::expected<T, std::string> with_database(const std::function<Attempt<T>(Connection&)>& work);
    Attempt<void> visit_rows(
        sqlite::Statement& statement, const std::function<void(const PeriodRecord&)>& visit);

    std::filesystem::path m_file;
    Clock m_clock;
    std::unique_ptr<Connection> m_connection;
    std::size_t m_rows_skipped = 0;
};

} // namespace fokusari::core
