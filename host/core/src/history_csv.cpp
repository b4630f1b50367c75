// SPDX-License-Identifier: MIT
#include "fokusari/core/history_csv.hpp"

#include "fokusari/core/file_replacement.hpp"
#include "fokusari/core/time_text.hpp"

#include <cstdio>
#include <cstdlib>

namespace fokusari::core {

// Exports the recorded periods as CSV. `export_history_csv` streams rows from the store through a
// buffer into a `FileReplacement`, so an error in reading or writing leaves the target as it was.
// `csv_row` builds a line in the column order of `csv_header_row`, and the two must change
// together. Times are written in UTC, with the offset of the period in a column of its own.
std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // Inside quotes a quote is doubled: `a"b` becomes `"a""b"`.
        if (c == '"')
            quoted += "\"\"";
        else
            quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string utc_timestamp(std::int64_t ms)
{
    // Milliseconds are cut off, not rounded: 1999 gives second 1.
    return format_time(ms / 1000, "%Y-%m-%dT%H:%M:%SZ", TimeZone::Utc);
}

std::string utc_offset_text(int minutes)
{
    // Wide enough that the magnitude of every int, INT_MIN included, is representable.
    long long magnitude = std::llabs(static_cast<long long>(minutes));
    char text[32];
    // The sign comes from `minutes`, not from the hours, so -30 gives `-00:30`; 330 gives
    // `+05:30`.
    std::snprintf(text, sizeof text, "%c%02lld:%02lld", minutes < 0 ? '-' : '+', magnitude / 60,
        magnitude % 60);
    return text;
}

std::string csv_header_row()
{
    return "started_at_utc,ended_at_utc,utc_offset,mode,planned_seconds,counted_seconds,outcome,"
           "task_id,task_name\r\n";
}

std::string csv_row(const PeriodRecord& period)
{
    std::string row;
    row += utc_timestamp(period.started_at_ms) + ',';
    row += utc_timestamp(period.ended_at_ms) + ',';
    row += utc_offset_text(period.utc_offset_minutes) + ',';
    row += csv_field(mode_name(period.mode)) + ',';
    row += std::to_string(period.planned_seconds) + ',';
    row += std::to_string(period.counted_seconds) + ',';
    row += csv_field(outcome_name(period.outcome)) + ',';
    row += csv_field(period.task_id) + ',';
    row += csv_field(period.task_name);
    row += "\r\n";
    return row;
}

std::expected<std::size_t, std::string> export_history_csv(
    HistoryStore& store, const std::filesystem::path& target)
{
    auto file = FileReplacement::begin(target);
    if (!file)
        return std::unexpected(file.error());

    std::string buffer = csv_header_row();
    std::size_t rows = 0;
    std::expected<void, std::string> written;
    auto flush = [&] {
        // After a failed write the first error is kept and later writes are skipped. The buffer is
        // still cleared, so it does not grow while the store reads on.
        if (written)
            written = file->write(buffer);
        buffer.clear();
    };
    auto read = store.for_each_period([&](const PeriodRecord& period) {
        buffer += csv_row(period);
        ++rows;
        // Keeps memory use near 64 KiB however long the history is.
        if (buffer.size() > 64 * 1024)
            flush();
    });
    if (!read)
        return std::unexpected("cannot read the history: " + read.error());
    // Writes what is left below the limit. With no periods this is the header alone, and the count
    // returned is 0.
    flush();
    if (!written)
        return std::unexpected(written.error());
    if (auto done = file->commit(); !done)
        return std::unexpected(done.error());
    return rows;
}

} // namespace fokusari::core
