// SPDX-License-Identifier: MIT
#include "fokusari/core/history_message.hpp"

#include "fokusari/core/hex_digit.hpp"

#include <nlohmann/json.hpp>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    std::string field_error(const char* key, const char* what)
    {
        return std::string("invalid `") + key + "`: " + what;
    }

    std::expected<std::int64_t, std::string> integer_in(
        const json& object, const char* key, std::int64_t low, std::int64_t high)
    {
        auto it = object.find(key);
        if (it == object.end())
            return std::unexpected(std::string("missing field `") + key + "`");
        // Whole numbers only; 1.5 or "15" are refused rather than rounded or converted.
        if (!it->is_number_integer())
            return std::unexpected(field_error(key, "expected an integer"));
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high))
            return std::unexpected(field_error(key, "out of range"));
        auto value = it->get<std::int64_t>();
        if (value < low || value > high)
            return std::unexpected(field_error(key, "out of range"));
        return value;
    }

    std::expected<std::string, std::string> text_in(
        const json& object, const char* key, std::size_t max_bytes)
    {
        auto it = object.find(key);
        if (it == object.end())
            return std::unexpected(std::string("missing field `") + key + "`");
        if (!it->is_string())
            return std::unexpected(field_error(key, "expected a string"));
        auto text = it->get<std::string>();
        if (text.size() > max_bytes)
            return std::unexpected(field_error(key, "too long"));
        return text;
    }

    std::expected<PeriodRecord, std::string> decode_period(const json& message)
    {
        auto found = message.find("period");
        if (found == message.end() || !found->is_object())
            return std::unexpected("missing field `period`");
        const json& object = *found;
        PeriodRecord period;

        auto key = text_in(object, "key", 36);
        if (!key)
            return std::unexpected(key.error());
        auto key_bytes = decode_period_key(*key);
        if (!key_bytes)
            return std::unexpected(key_bytes.error());
        period.key = std::move(*key_bytes);

        auto mode = text_in(object, "mode", 16);
        if (!mode)
            return std::unexpected(mode.error());
        auto known_mode = mode_named(*mode);
        if (!known_mode)
            return std::unexpected(field_error("mode", "unknown mode"));
        period.mode = *known_mode;

        auto started = integer_in(object, "startedAt", 0, max_instant_ms);
        if (!started)
            return std::unexpected(started.error());
        auto ended = integer_in(object, "endedAt", 0, max_instant_ms);
        if (!ended)
            return std::unexpected(ended.error());
        if (*ended < *started)
            return std::unexpected(field_error("endedAt", "before `startedAt`"));
        period.started_at_ms = *started;
        period.ended_at_ms = *ended;

        auto offset = integer_in(
            object, "utcOffsetMinutes", -max_utc_offset_minutes, max_utc_offset_minutes);
        if (!offset)
            return std::unexpected(offset.error());
        period.utc_offset_minutes = static_cast<int>(*offset);
        auto planned
            = integer_in(object, "plannedSeconds", min_planned_seconds, max_planned_seconds);
        if (!planned)
            return std::unexpected(planned.error());
        period.planned_seconds = static_cast<int>(*planned);
        auto counted = integer_in(object, "countedSeconds", 0, max_counted_seconds);
        if (!counted)
            return std::unexpected(counted.error());
        period.counted_seconds = static_cast<int>(*counted);

        auto outcome = text_in(object, "outcome", 16);
        if (!outcome)
            return std::unexpected(outcome.error());
        auto known_outcome = outcome_named(*outcome);
        if (!known_outcome)
            return std::unexpected(field_error("outcome", "unknown outcome"));
        period.outcome = *known_outcome;

        auto task_id = text_in(object, "taskId", max_task_id_bytes);
        if (!task_id)
            return std::unexpected(task_id.error());
        auto task_name = text_in(object, "taskName", max_task_name_bytes);
        if (!task_name)
            return std::unexpected(task_name.error());
        period.task_id = std::move(*task_id);
        // Without a task the name means nothing; keep the row free of it.
        if (!period.task_id.empty())
            period.task_name = std::move(*task_name);
        return period;
    }

} // namespace

std::expected<std::string, std::string> decode_period_key(std::string_view text)
{
    if (text.size() != 36)
        return std::unexpected(field_error("key", "expected a UUID"));
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::unexpected(field_error("key", "expected a UUID"));
            ++i;
            continue;
        }
        int high = hex_value(text[i]);
        int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::unexpected(field_error("key", "expected a UUID"));
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

std::string encode_period_key(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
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
    if (cmd == message.end() || !cmd->is_string())
        return std::unexpected("missing field `cmd`");
    if (*cmd == "record") {
        auto period = decode_period(message);
        if (!period)
            return std::unexpected(period.error());
        return RecordPeriod { std::move(*period) };
    }
    if (*cmd == "read" || *cmd == "focusEnds") {
        auto from = integer_in(message, "from", 0, max_instant_ms);
        if (!from)
            return std::unexpected(from.error());
        auto to = integer_in(message, "to", 0, max_instant_ms);
        if (!to)
            return std::unexpected(to.error());
        if (*to < *from)
            return std::unexpected(field_error("to", "before `from`"));
        if (*to - *from > max_read_span_ms)
            return std::unexpected(field_error("to", "span too long"));
        if (*cmd == "focusEnds")
            return ReadFocusEnds { *from, *to };
        return ReadPeriods { *from, *to };
    }
    if (*cmd == "export")
        return ExportHistory {};
    return std::unexpected("unknown command of module History");
}

} // namespace fokusari::core
