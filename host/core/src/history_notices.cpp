// SPDX-License-Identifier: MIT
#include "fokusari/core/history_notices.hpp"

namespace fokusari::core::history_notices {

// Keeps a queue of notices in the notices table: add appends a row, oldest reads the row with the
// lowest id without removing it, and acknowledge deletes a row by id, so the same notice comes
// back until it is acknowledged.
sqlite::Result<void> add(sqlite::Database& db, const std::string& text)
{
    auto insert = db.prepare("INSERT INTO notices (text) VALUES (?1)");
    if (!insert)
        return std::unexpected(insert.error());
    if (auto bound = insert->bind_all(text); !bound)
        return bound;
    if (auto step = insert->step(); !step)
        return std::unexpected(step.error());
    return {};
}

sqlite::Result<std::optional<HistoryNotice>> oldest(sqlite::Database& db)
{
    auto query = db.prepare("SELECT id, text FROM notices ORDER BY id LIMIT 1");
    if (!query)
        return std::unexpected(query.error());
    auto step = query->step();
    if (!step)
        return std::unexpected(step.error());
    // An empty table steps straight to Done, which is a success holding nothing, distinct from an
    // error.
    if (*step == sqlite::Statement::Step::Done)
        return std::nullopt;
    return HistoryNotice { query->column_int(0), query->column_text(1) };
}

sqlite::Result<void> acknowledge(sqlite::Database& db, std::int64_t id)
{
    // An id that matches no row deletes nothing and still succeeds, so acknowledging twice does no
    // harm.
    auto remove = db.prepare("DELETE FROM notices WHERE id = ?1");
    if (!remove)
        return std::unexpected(remove.error());
    if (auto bound = remove->bind_all(id); !bound)
        return bound;
    if (auto step = remove->step(); !step)
        return std::unexpected(step.error());
    return {};
}

} // namespace fokusari::core::history_notices
