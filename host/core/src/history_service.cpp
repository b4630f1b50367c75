// SPDX-License-Identifier: MIT
#include "fokusari/core/history_service.hpp"

#include "fokusari/core/history_csv.hpp"
#include "fokusari/core/time_text.hpp"

#include <nlohmann/json.hpp>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    std::string dump(const json& value)
    {
        // ASCII only, like every script the host runs in the page (non-ASCII as \u escapes);
        // a file edited by hand may hold text that is not UTF-8: never let it break the answer.
        return value.dump(-1, ' ', true, json::error_handler_t::replace);
    }

    std::string suggested_file_name(std::chrono::system_clock::time_point now)
    {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
        return format_time(seconds.count(), "fokusari-history-%Y-%m-%d.csv", TimeZone::Local);
    }

} // namespace

std::string periods_json(
    const std::vector<PeriodRecord>& periods, const std::optional<std::string>& notice)
{
    json rows = json::array();
    for (const auto& period : periods) {
        rows.push_back({
            { "mode", std::string(mode_name(period.mode)) },
            { "startedAt", period.started_at_ms },
            { "endedAt", period.ended_at_ms },
            { "utcOffsetMinutes", period.utc_offset_minutes },
            { "plannedSeconds", period.planned_seconds },
            { "countedSeconds", period.counted_seconds },
            { "outcome", std::string(outcome_name(period.outcome)) },
            { "taskId", period.task_id },
            { "taskName", period.task_name },
        });
    }
    json answer = { { "periods", std::move(rows) } };
    answer["notice"] = notice ? json(*notice) : json(nullptr);
    return dump(answer);
}

HistoryService::HistoryService(HistoryStore& store, SaveDialog& dialog, Clock clock)
    : m_store(store)
    , m_dialog(dialog)
    , m_clock(std::move(clock))
{
}

void HistoryService::answer(const HistoryRequest& request, std::function<void(HistoryAnswer)> reply)
{
    if (auto* record = std::get_if<RecordPeriod>(&request)) {
        auto done = m_store.append(record->period);
        reply(done ? HistoryAnswer("true") : std::unexpected(done.error()));
        return;
    }
    if (auto* read = std::get_if<ReadPeriods>(&request)) {
        auto periods = m_store.periods_between(read->from_ms, read->to_ms);
        if (!periods) {
            reply(std::unexpected(periods.error()));
            return;
        }
        auto notice = m_store.peek_notice();
        reply(periods_json(
            *periods, notice && *notice ? std::optional((*notice)->text) : std::nullopt));
        return;
    }
    if (auto* ends = std::get_if<ReadFocusEnds>(&request)) {
        auto found = m_store.finished_focus_ends(ends->from_ms, ends->to_ms);
        if (!found) {
            reply(std::unexpected(found.error()));
            return;
        }
        reply(dump({ { "ends", *found } }));
        return;
    }
    if (m_exporting) {
        reply(std::unexpected("an export is already waiting for a file name"));
        return;
    }
    m_exporting = true;
    m_dialog.choose(suggested_file_name(m_clock()),
        [this, reply = std::move(reply)](std::optional<std::filesystem::path> chosen) {
            m_exporting = false;
            if (!chosen) {
                reply(R"({"saved":null})");
                return;
            }
            auto rows = export_history_csv(m_store, *chosen);
            if (!rows) {
                reply(std::unexpected(rows.error()));
                return;
            }
            reply(dump({ { "saved", chosen->string() }, { "rows", *rows } }));
        });
}

} // namespace fokusari::core
