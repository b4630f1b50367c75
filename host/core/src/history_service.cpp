// SPDX-License-Identifier: MIT
#include "fokusari/core/history_service.hpp"

#include "fokusari/core/history_csv.hpp"

#include <ctime>
#include <map>
#include <utility>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    std::string suggested_file_name(std::chrono::system_clock::time_point now)
    {
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local {};
        localtime_r(&seconds, &local);
        char text[64];
        std::strftime(text, sizeof text, "fokusari-history-%Y-%m-%d.csv", &local);
        return text;
    }

    // Bytes of `text` once written into the ASCII-only script: a UTF-8 sequence
    // becomes one or two \u escapes of six bytes; quotes and controls are escaped too.
    std::size_t script_bytes(std::string_view text)
    {
        std::size_t bytes = 2;
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20)
                bytes += 6;
            else if (byte == '"' || byte == '\\')
                bytes += 2;
            else if (byte < 0x80)
                bytes += 1;
            else if (byte >= 0xF0)
                bytes += 12;
            else if (byte >= 0xC0)
                bytes += 6;
        }
        return bytes;
    }

    // A period's fields but its task, which "tasks" carries: about this many bytes.
    constexpr std::size_t period_row_bytes = 200;
    constexpr std::size_t end_bytes = 16;

    HistoryError failed(std::string reason)
    {
        return { HistoryError::Kind::Failed, std::move(reason) };
    }

} // namespace

json history_error_json(const HistoryError& error)
{
    return { { "refused", error.kind == HistoryError::Kind::Refused }, { "reason", error.reason } };
}

json periods_json(const std::vector<PeriodRecord>& periods, std::size_t skip,
    const std::optional<NoticeForPage>& notice)
{
    json rows = json::array();
    json tasks = json::array();
    std::map<std::pair<std::string_view, std::string_view>, std::size_t> task_index;
    std::size_t bytes = 0;
    std::size_t next = skip;
    for (; next < periods.size(); ++next) {
        const auto& period = periods[next];
        std::size_t cost = period_row_bytes;
        std::pair<std::string_view, std::string_view> key(period.task_id, period.task_name);
        auto found = task_index.end();
        bool new_task = false;
        if (!period.task_id.empty()) {
            found = task_index.find(key);
            new_task = found == task_index.end();
            if (new_task)
                cost += script_bytes(period.task_id) + script_bytes(period.task_name) + 20;
        }
        if (!rows.empty() && (rows.size() >= max_answer_rows || bytes + cost > max_answer_bytes))
            break;
        json task = nullptr;
        if (new_task) {
            found = task_index.emplace(key, tasks.size()).first;
            tasks.push_back({ { "id", period.task_id }, { "name", period.task_name } });
        }
        if (found != task_index.end())
            task = found->second;
        bytes += cost;
        rows.push_back({
            { "mode", mode_name(period.mode) },
            { "startedAt", period.started_at_ms },
            { "endedAt", period.ended_at_ms },
            { "utcOffsetMinutes", period.utc_offset_minutes },
            { "plannedSeconds", period.planned_seconds },
            { "countedSeconds", period.counted_seconds },
            { "outcome", period.outcome == PeriodOutcome::Finished ? "finished" : "skipped" },
            { "task", std::move(task) },
        });
    }
    return {
        { "periods", std::move(rows) },
        { "tasks", std::move(tasks) },
        { "notice", notice ? json(notice->text) : json(nullptr) },
        { "noticeId", notice ? json(notice->id) : json(nullptr) },
        { "next", next < periods.size() ? json(next) : json(nullptr) },
    };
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
        reply(done ? HistoryAnswer(true) : std::unexpected(failed(done.error())));
        return;
    }
    if (auto* periods = std::get_if<ReadPeriods>(&request)) {
        reply(read(*periods));
        return;
    }
    if (auto* ends = std::get_if<ReadFocusEnds>(&request)) {
        reply(focus_ends(*ends));
        return;
    }
    if (auto* shown = std::get_if<AcknowledgeNotice>(&request)) {
        // An id that is gone already (acknowledged twice) is no error.
        if (m_notice && m_notice->id == shown->id)
            m_notice.reset();
        reply(true);
        return;
    }
    export_csv(std::move(reply));
}

HistoryAnswer HistoryService::read(const ReadPeriods& read)
{
    bool continues = read.skip > 0 && m_snapshot && m_snapshot->from_ms == read.from_ms
        && m_snapshot->to_ms == read.to_ms;
    if (!continues) {
        auto periods = m_store.periods_between(read.from_ms, read.to_ms);
        if (!periods) {
            m_snapshot.reset();
            return std::unexpected(failed(periods.error()));
        }
        m_snapshot = ReadSnapshot { read.from_ms, read.to_ms, std::move(*periods) };
    }
    if (!m_notice) {
        auto taken = m_store.take_notice();
        if (taken && *taken)
            m_notice = NoticeForPage { ++m_notice_ids, std::move(**taken) };
    }
    auto answer = periods_json(m_snapshot->periods, read.skip, m_notice);
    if (answer["next"].is_null())
        m_snapshot.reset();
    return answer;
}

HistoryAnswer HistoryService::focus_ends(const ReadFocusEnds& read)
{
    auto found = m_store.finished_focus_ends(read.from_ms, read.to_ms);
    if (!found)
        return std::unexpected(failed(found.error()));
    std::size_t first = std::min(read.skip, found->size());
    std::size_t last = std::min(found->size(), first + max_answer_ends);
    json ends = json::array();
    for (std::size_t i = first; i < last; ++i)
        ends.push_back((*found)[i]);
    return json { { "ends", std::move(ends) },
        { "next", last < found->size() ? json(last) : json(nullptr) } };
}

void HistoryService::export_csv(std::function<void(HistoryAnswer)> reply)
{
    if (m_exporting) {
        reply(std::unexpected(HistoryError {
            HistoryError::Kind::Refused, "an export is already waiting for a file name" }));
        return;
    }
    m_exporting = true;
    m_dialog.choose(suggested_file_name(m_clock()),
        [this, reply = std::move(reply)](std::optional<std::filesystem::path> chosen) {
            m_exporting = false;
            if (!chosen) {
                reply(json { { "saved", nullptr } });
                return;
            }
            auto rows = export_history_csv(m_store, *chosen);
            if (!rows) {
                reply(std::unexpected(failed(rows.error())));
                return;
            }
            reply(json { { "saved", chosen->string() }, { "rows", *rows } });
        });
}

} // namespace fokusari::core
