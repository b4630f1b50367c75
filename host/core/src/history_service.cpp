// SPDX-License-Identifier: MIT
#include "fokusari/core/history_service.hpp"

#include "fokusari/core/history_csv.hpp"
#include "fokusari/core/time_text.hpp"

#include <ctime>
#include <unordered_map>
#include <utility>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // The date is the local one at `now`, so an export on 5 March 2024 local time suggests
    // fokusari-history-2024-03-05.csv.
    std::string suggested_file_name(std::chrono::system_clock::time_point now)
    {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
        return format_time(seconds.count(), "fokusari-history-%Y-%m-%d.csv", TimeZone::Local);
    }

    // Bytes of `text` once written into the ASCII-only script: a UTF-8 sequence
    // becomes one or two \u escapes of six bytes; quotes and controls are escaped too.
    std::size_t script_bytes(std::string_view text)
    {
        // The count starts at 2 for the enclosing quotes. UTF-8 continuation bytes (0x80 to 0xBF)
        // add nothing because their lead byte has paid for the whole sequence: an "é" (0xC3 0xA9)
        // costs 2 + 6 + 0 = 8.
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

// Builds one answer from the periods starting at index `skip`, stopping at the row or byte limit.
// A task is added to "tasks" when its first period is sent, and rows refer to it by its position
// there, so positions hold within one answer only.
std::expected<json, std::string> periods_answer(const PeriodsRead& periods, std::size_t skip,
    const std::optional<HistoryNotice>& notice, const TaskNameReader& read_name)
{
    json rows = json::array();
    json tasks = json::array();
    // The read's task index to the answer's (nothing: its name was refused, and so its
    // periods): each task sent once per answer, its name read once per answer.
    std::unordered_map<std::size_t, std::optional<std::size_t>> task_index;
    std::size_t bytes = 0;
    std::size_t next = skip;
    for (; next < periods.size(); ++next) {
        const auto& period = periods.periods[next];
        const auto& task_of = periods.task_of[next];
        std::size_t cost = period_row_bytes;
        std::optional<HistoryTask> new_task;
        // For a period without a task, `found` is end() and must not be dereferenced; the branches
        // below test task_of first.
        auto found = task_of ? task_index.find(*task_of) : task_index.end();
        if (task_of && found == task_index.end()) {
            new_task = periods.tasks[*task_of];
            // Without task_rows the names in `periods.tasks` are used as they are and read_name is
            // never called.
            if (!periods.task_rows.empty()) {
                auto name = read_name(*task_of);
                // An error fails the whole answer, while a success holding nothing drops this
                // task's periods. The refusal is remembered, so later periods of the task are
                // skipped without another read.
                if (!name)
                    return std::unexpected(name.error());
                if (!*name) {
                    task_index.emplace(*task_of, std::nullopt);
                    continue;
                }
                new_task->name = std::move(**name);
            }
            cost += script_bytes(new_task->id) + script_bytes(new_task->name) + 20;
        } else if (task_of && !found->second) {
            continue;
        }
        // The first row goes in whatever its cost; otherwise one oversized row would give an empty
        // answer whose "next" never moves on. A new task is not yet in task_index here, so when
        // its row does not fit, the following answer sends it afresh.
        if (!rows.empty() && (rows.size() >= max_answer_rows || bytes + cost > max_answer_bytes))
            break;
        json task = nullptr;
        if (new_task) {
            // The size before push_back is the index the new task gets: 0 for the first one.
            task = tasks.size();
            task_index.emplace(*task_of, tasks.size());
            tasks.push_back(
                { { "id", std::move(new_task->id) }, { "name", std::move(new_task->name) } });
        } else if (task_of) {
            task = *found->second;
        }
        bytes += cost;
        rows.push_back({
            { "mode", std::string(mode_name(period.mode)) },
            { "startedAt", period.started_at_ms },
            { "endedAt", period.ended_at_ms },
            { "utcOffsetMinutes", period.utc_offset_minutes },
            { "plannedSeconds", period.planned_seconds },
            { "countedSeconds", period.counted_seconds },
            { "outcome", period.outcome == PeriodOutcome::Finished ? "finished" : "skipped" },
            { "task", std::move(task) },
        });
    }
    // "next" is an index into the whole read, not a count for this answer: with a skip of 100 and
    // a stop at index 350 it is 350. Passing it back as `skip` goes on from there, and null means
    // the end.
    return json {
        { "periods", std::move(rows) },
        { "tasks", std::move(tasks) },
        { "notice", notice ? json(notice->text) : json(nullptr) },
        { "noticeId", notice ? json(notice->id) : json(nullptr) },
        { "next", next < periods.size() ? json(next) : json(nullptr) },
    };
}

// Needs `periods.task_rows` to be empty, since no name reader is given. Reading names is the one
// thing that can fail in periods_answer, so the result is dereferenced unchecked.
json periods_json(
    const PeriodsRead& periods, std::size_t skip, const std::optional<HistoryNotice>& notice)
{
    return *periods_answer(periods, skip, notice, {});
}

HistoryService::HistoryService(HistoryStore& store, SaveDialog& dialog, Clock clock)
    : m_store(store)
    , m_dialog(dialog)
    , m_clock(std::move(clock))
{
}

// Calls `reply` before returning for every request but an export, which answers when the dialog
// does. An alternative not tested here falls through to the export, so a new request type needs
// its own branch.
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
        auto done = m_store.acknowledge_notice(shown->id);
        reply(done ? HistoryAnswer(true) : std::unexpected(failed(done.error())));
        return;
    }
    export_csv(std::move(reply));
}

HistoryAnswer HistoryService::read(const ReadPeriods& read)
{
    // Later pages come from the snapshot taken for the first, so rows appended in between do not
    // shift the indexes `skip` counts by. A skip of 0 or another range reads the store anew.
    bool continues = read.skip > 0 && m_snapshot && m_snapshot->from_ms == read.from_ms
        && m_snapshot->to_ms == read.to_ms;
    if (!continues) {
        auto periods
            = m_store.periods_between(read.from_ms, read.to_ms, HistoryStore::TaskNames::Later);
        if (!periods) {
            m_snapshot.reset();
            return std::unexpected(failed(periods.error()));
        }
        m_snapshot = ReadSnapshot { read.from_ms, read.to_ms, std::move(*periods) };
    }
    // The notice stays in the store until the page acknowledges it, so every read
    // repeats it and a lost answer (a reload) cannot lose it. A store that cannot read
    // its notices still answers with the periods.
    auto notice = m_store.peek_notice();
    const auto& task_rows = m_snapshot->periods.task_rows;
    // Names were left out of the snapshot and are read here as each task is first met. The lambda
    // refers into m_snapshot, so the snapshot must stay until the answer is built.
    auto answer = periods_answer(m_snapshot->periods, read.skip,
        notice ? *notice : std::optional<HistoryNotice>(),
        [&](std::size_t task) { return m_store.task_name(task_rows[task]); });
    // After the last page or a failure the snapshot is dropped, freeing its rows.
    if (!answer || (*answer)["next"].is_null())
        m_snapshot.reset();
    if (!answer)
        return std::unexpected(failed(answer.error()));
    return std::move(*answer);
}

HistoryAnswer HistoryService::focus_ends(const ReadFocusEnds& read)
{
    // No snapshot is kept here: each page queries the store again and cuts its slice from the
    // fresh result.
    auto found = m_store.finished_focus_ends(read.from_ms, read.to_ms);
    if (!found)
        return std::unexpected(failed(found.error()));
    // Clamping keeps a skip past the end harmless: 500 of 120 found gives first = last = 120, an
    // empty list and a null "next".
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
    // Set before choose, so that a dialog calling back at once clears the flag after it is set
    // rather than before, which would refuse every later export.
    m_exporting = true;
    // The callback holds `this`, so the service must outlive a dialog that is still waiting.
    m_dialog.choose(suggested_file_name(m_clock()),
        [this, reply = std::move(reply)](std::optional<std::filesystem::path> chosen) {
            // Cleared first, so that cancelling, a failed write and success all let the next
            // export begin.
            m_exporting = false;
            // Cancelling is an answer, not an error: "saved" is null and there is no "rows".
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
