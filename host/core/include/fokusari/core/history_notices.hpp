// SPDX-License-Identifier: MIT
#pragma once

// Messages for the user that must outlive a restart until the page confirms it showed
// them (the history file was damaged and set aside). Kept in the history file's
// `notices` table, oldest first.

#include "fokusari/core/sqlite.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace fokusari::core {

struct HistoryNotice {
    std::int64_t id = 0; // what the page gives back to acknowledge it
    std::string text;

    bool operator==(const HistoryNotice&) const = default;
};

namespace history_notices {

    sqlite::Result<void> add(sqlite::Database& db, const std::string& text);
    // The oldest notice not yet acknowledged; reading it changes nothing.
    sqlite::Result<std::optional<HistoryNotice>> oldest(sqlite::Database& db);
    // Removes the notice; an id that is gone already (acknowledged twice) is no error.
    sqlite::Result<void> acknowledge(sqlite::Database& db, std::int64_t id);

} // namespace history_notices
} // namespace fokusari::core
