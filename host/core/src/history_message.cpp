// SPDX-License-Identifier: MIT
#include "fokusari/core/history_message.hpp"

#include "fokusari/core/bridge_json.hpp"
#include "fokusari/core/hex_digit.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // Turns history commands from JSON into typed requests. `decode_history_request` chooses by
    // `cmd`; `record` goes on to `decode_period`, while the others read their few fields in place.
    // Fields are checked one after another and the first bad one ends decoding with its error, so
    // a request that comes out has passed the checks. Period keys are UUID text on the bridge and
    // raw bytes in a `PeriodRecord`, with `decode_period_key` and `encode_period_key` converting
    // between the two.
    std::string field_error(const char* key, const char* what)
    {
        return std::string("invalid `") + key + "`: " + what;
    }

    // Fills a local record and returns it only after the last field has passed, so a half-read
    // period does not get out.
    std::expected<PeriodRecord, std::string> decode_period(const json& message)
    {
        auto found = message.find("period");
        if (found == message.end() || !found->is_object())
            return std::unexpected("missing field `period`");
        const json& object = *found;
        PeriodRecord period;

        auto key = text_field(object, "key", 36);
        if (!key)
            return std::unexpected(key.error());
        // The read above deals with the length; this call checks the hyphens and digits and gives
        // the bytes.
        auto key_bytes = decode_period_key(*key);
        if (!key_bytes)
            return std::unexpected(key_bytes.error());
        period.key = std::move(*key_bytes);

        auto mode = text_field(object, "mode", 16);
        if (!mode)
            return std::unexpected(mode.error());
        auto known_mode = mode_named(*mode);
        if (!known_mode)
            return std::unexpected(field_error("mode", "unknown mode"));
        period.mode = *known_mode;

        auto started = integer_field(object, "startedAt", 0, max_instant_ms);
        if (!started)
            return std::unexpected(started.error());
        auto ended = integer_field(object, "endedAt", 0, max_instant_ms);
        if (!ended)
            return std::unexpected(ended.error());
        // Equal times pass, so a period may have no length.
        if (*ended < *started)
            return std::unexpected(field_error("endedAt", "before `startedAt`"));
        period.started_at_ms = *started;
        period.ended_at_ms = *ended;

        // The range is signed, as zones west of UTC have negative offsets. It is checked on the
        // wide integer before the cast to `int`, and the two durations below are handled the same
        // way.
        auto offset = integer_field(
            object, "utcOffsetMinutes", -max_utc_offset_minutes, max_utc_offset_minutes);
        if (!offset)
            return std::unexpected(offset.error());
        period.utc_offset_minutes = static_cast<int>(*offset);
        auto planned
            = integer_field(object, "plannedSeconds", min_planned_seconds, max_planned_seconds);
        if (!planned)
            return std::unexpected(planned.error());
        period.planned_seconds = static_cast<int>(*planned);
        auto counted = integer_field(object, "countedSeconds", 0, max_counted_seconds);
        if (!counted)
            return std::unexpected(counted.error());
        period.counted_seconds = static_cast<int>(*counted);

        auto outcome = text_field(object, "outcome", 16);
        if (!outcome)
            return std::unexpected(outcome.error());
        auto known_outcome = outcome_named(*outcome);
        if (!known_outcome)
            return std::unexpected(field_error("outcome", "unknown outcome"));
        period.outcome = *known_outcome;

        auto task_id = text_field(object, "taskId", max_task_id_bytes);
        if (!task_id)
            return std::unexpected(task_id.error());
        // The name has to decode even when there is no task and it is then left out.
        auto task_name = text_field(object, "taskName", max_task_name_bytes);
        if (!task_name)
            return std::unexpected(task_name.error());
        period.task_id = std::move(*task_id);
        // Without a task the name means nothing; keep the row free of it.
        if (!period.task_id.empty())
            period.task_name = std::move(*task_name);
        return period;
    }

} // namespace

// Gives 16 bytes: 36 characters less four hyphens are 32 hex digits, two to a byte. Only the form
// is checked, not the version or variant of the UUID.
std::expected<std::string, std::string> decode_period_key(std::string_view text)
{
    if (text.size() != 36)
        return std::unexpected(field_error("key", "expected a UUID"));
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        // The hyphens of the 8-4-4-4-12 grouping, counted in characters of the text.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::unexpected(field_error("key", "expected a UUID"));
            ++i;
            continue;
        }
        int high = hex_value(text[i]);
        // `i + 1` stays in range and off the hyphens, because the groups between them have even
        // lengths.
        int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::unexpected(field_error("key", "expected a UUID"));
        // For `a7` this is 10 * 16 + 7 = 167; bytes above 127 may be negative as a `char`, which
        // `encode_period_key` allows for.
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

// Expects the 16 bytes that `decode_period_key` gives; the length is not checked here. Digits come
// out in lower case.
std::string encode_period_key(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Counted in bytes here: 4, 6, 8 and 10 bytes are 8, 12, 16 and 20 digits, which puts the
        // hyphens at text positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        // A negative `char` would be widened with its sign, and the shift below would then index
        // outside `digits`.
        auto byte = static_cast<unsigned char>(bytes[i]);
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::expected<HistoryRequest, std::string> decode_history_request(const nlohmann::json& message)
{
    if (!message.is_object())
        return std::unexpected("missing field `message`");
    auto cmd = message.find("cmd");
    // `find` gives the end iterator for a missing member, so this is tested before the value is
    // touched.
    if (cmd == message.end() || !cmd->is_string())
        return std::unexpected("missing field `cmd`");
    if (*cmd == "record") {
        auto period = decode_period(message);
        if (!period)
            return std::unexpected(period.error());
        return RecordPeriod { std::move(*period) };
    }
    // Both commands take the same window and the same limits; they differ only in the request type
    // returned at the end.
    if (*cmd == "read" || *cmd == "focusEnds") {
        auto from = integer_field(message, "from", 0, max_instant_ms);
        if (!from)
            return std::unexpected(from.error());
        auto to = integer_field(message, "to", 0, max_instant_ms);
        if (!to)
            return std::unexpected(to.error());
        // An empty window, with `from` equal to `to`, is allowed.
        if (*to < *from)
            return std::unexpected(field_error("to", "before `from`"));
        // Both ends are known to lie between 0 and `max_instant_ms` by now, so the difference
        // cannot overflow.
        if (*to - *from > max_read_span_ms)
            return std::unexpected(field_error("to", "span too long"));
        // Where an answer cut short by its size goes on: the rows already received.
        std::int64_t skip = 0;
        // A missing `skip` means starting at the first row, but one that is present and invalid is
        // an error rather than 0.
        if (message.contains("skip")) {
            auto given = integer_field(message, "skip", 0, max_read_skip);
            if (!given)
                return std::unexpected(given.error());
            skip = *given;
        }
        if (*cmd == "focusEnds")
            return ReadFocusEnds { *from, *to, static_cast<std::size_t>(skip) };
        return ReadPeriods { *from, *to, static_cast<std::size_t>(skip) };
    }
    if (*cmd == "acknowledge") {
        // The upper bound is that of the type itself, so what this range rules out is negative
        // ids.
        auto id = integer_field(message, "notice", 0, std::numeric_limits<std::int64_t>::max());
        if (!id)
            return std::unexpected(id.error());
        return AcknowledgeNotice { *id };
    }
    // Carries no fields of its own; other members of the message are not looked at.
    if (*cmd == "export")
        return ExportHistory {};
    return std::unexpected("unknown command of module History");
}

} // namespace fokusari::core
