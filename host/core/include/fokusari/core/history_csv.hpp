// SPDX-License-Identifier: MIT
#pragma once

// The history as CSV (RFC 4180): a header row, then one row per period, CRLF line
// ends, UTF-8, fields quoted when they hold a comma, a quote or a line break.

#include "fokusari/core/history_store.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace fokusari::core {

std::string csv_header_row();
std::string csv_row(const PeriodRecord& period);
std::string csv_field(std::string_view text);
// "2026-03-01T08:30:00Z"
std::string utc_timestamp(std::int64_t ms);
// "+01:00", "-03:30"
std::string utc_offset_text(int minutes);

// Writes the whole history to `target` through a FileReplacement (file_replacement.hpp):
// a failed write leaves what was there, a link stays a link, the permissions stay.
std::expected<std::size_t, std::string> export_history_csv(
    HistoryStore& store, const std::filesystem::path& target);

} // namespace fokusari::core
