// SPDX-License-Identifier: MIT
#pragma once

// What the history store does with a damaged file, kept apart from its queries.
//
// Two processes of the program may hold one file (under automation, or when no session
// bus joins them into one), so recovery runs under an exclusive lock on `<file>.lock`
// and looks at the file afresh once it holds it: the other process may have dealt with
// the damage already. Opening the file takes the same lock shared, so no one opens a
// file that is halfway through being replaced.
//
//   damage                                         action
//   none found on a fresh look                     nothing (someone else repaired it)
//   only in indexes (every table reads in full)    repair: tables copied into a new file
//                                                  whose indexes are rebuilt; nothing lost
//   in some of a table's pages                     salvage: the rows that can be read are
//                                                  copied into a new file; the damaged one
//                                                  (with its -wal, -shm) is moved aside
//   in the schema or the header (nothing to copy)  the file (with its -wal, -shm) moved
//                                                  aside under a dated name, a new one begun

#include "fokusari/core/sqlite.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace fokusari::core {

// An advisory lock (flock) on `<file>.lock`, released when destroyed.
class HistoryLock {
public:
    enum class Kind { Shared, Exclusive };

    // Waits until the lock is free.
    static std::expected<HistoryLock, std::string> take(
        const std::filesystem::path& file, Kind kind);

    ~HistoryLock();
    HistoryLock(HistoryLock&& other) noexcept;
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;
    HistoryLock& operator=(HistoryLock&&) = delete;

private:
    explicit HistoryLock(int fd);
    int m_fd;
};

enum class RecoveryAction { NoneNeeded, Repaired, Salvaged, MovedAside };

struct RecoveryOutcome {
    RecoveryAction action = RecoveryAction::NoneNeeded;
    std::filesystem::path aside; // Salvaged, MovedAside: where the damaged file is now
    std::int64_t periods_kept = 0; // Repaired, Salvaged: periods in the new file
};

// Looks at `file` afresh and repairs or sets it aside (table above). The caller holds
// the exclusive lock and no connection of its own to the file. `prepare_schema` gives
// an empty database the schema of `version` (the repaired copy).
std::expected<RecoveryOutcome, std::string> recover_history_file(const std::filesystem::path& file,
    std::chrono::system_clock::time_point now,
    const std::function<sqlite::Result<void>(sqlite::Database&, std::int64_t version)>&
        prepare_schema);

} // namespace fokusari::core
