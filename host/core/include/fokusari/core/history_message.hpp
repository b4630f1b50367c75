// SPDX-License-Identifier: MIT
#pragma once

// The page's requests to the history module, decoded from untrusted bridge JSON.
// Every field is checked for type, size and range here; the store and the SQL it
// runs only ever see these decoded values.

#include "fokusari/core/history_store.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <variant>

namespace fokusari::core {

// One read covers at most this span, which bounds the answer the page waits for.
inline constexpr std::int64_t max_read_span_ms = 400LL * 24 * 60 * 60 * 1000;

struct RecordPeriod {
    PeriodRecord period;
};

// Far more rows than a read can hold; bounds the page's `skip`.
inline constexpr std::int64_t max_read_skip = 100'000'000;

// `skip`: rows of the same read already received, when an earlier answer was cut
// short by its size (the answer says where it stopped).
struct ReadPeriods {
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    std::size_t skip = 0;
};

// Only the end instants of the finished focus periods in a range: what the streak
// needs from the years before the report's twelve weeks, at a fraction of the size.
struct ReadFocusEnds {
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    std::size_t skip = 0;
};

struct ExportHistory { };

// The page showed the notice with this id (given with it in a read's answer): it need
// not be kept any longer.
struct AcknowledgeNotice {
    std::int64_t id = 0;
};

using HistoryRequest
    = std::variant<RecordPeriod, ReadPeriods, ReadFocusEnds, ExportHistory, AcknowledgeNotice>;

// `message` is the call's "message" member; the reason says which field is wrong.
std::expected<HistoryRequest, std::string> decode_history_request(const nlohmann::json& message);

// 16 raw bytes from "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hex, either case).
std::expected<std::string, std::string> decode_period_key(std::string_view text);
std::string encode_period_key(std::string_view bytes);

} // namespace fokusari::core
