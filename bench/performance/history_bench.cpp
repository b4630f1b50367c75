// SPDX-License-Identifier: MIT
// The period history at ten years of use: about 60,000 periods (every day, eight focus
// periods and their breaks) written into a fresh file. Measures writing one period,
// the host's part of opening the report (the reads the page makes, each answered as
// JSON) and the file's size. Writes the report's first answer to a file for the page's
// half of the measurement (bench/performance/history_report.mjs).
//   history_bench <scratch folder> [answer.json]

#include "fokusari/core/history_service.hpp"
#include "fokusari/core/history_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace {

using namespace fokusari::core;
using Clock = std::chrono::steady_clock;
constexpr std::int64_t day_ms = 86'400'000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string key_of(std::uint64_t n)
{
    std::string key(16, '\0');
    for (int i = 0; i < 8; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
    key[8] = '\x42';
    return key;
}

class NoDialog final : public SaveDialog {
public:
    void choose(const std::string&,
        std::function<void(std::optional<std::filesystem::path>)> chosen) override
    {
        chosen(std::nullopt);
    }
};

// What the bridge answers cost on the main thread, one answer at a time.
struct AnswerCosts {
    std::vector<double> ms;
    std::vector<double> first_ms; // each read's first answer: it also makes the read's query
    std::size_t max_bytes = 0;
    std::size_t calls = 0; // of the page: one read, however many answers it takes

    void add(const AnswerCosts& other)
    {
        ms.insert(ms.end(), other.ms.begin(), other.ms.end());
        first_ms.insert(first_ms.end(), other.first_ms.begin(), other.first_ms.end());
        max_bytes = std::max(max_bytes, other.max_bytes);
        calls += other.calls;
    }
    void print(const char* what) const
    {
        std::printf("%s: %zu answers for %zu reads, per answer median %.2f ms, max %.1f ms "
                    "(first answers: median %.2f ms, max %.1f ms), largest script %zu bytes\n",
            what, ms.size(), calls, median(ms), *std::max_element(ms.begin(), ms.end()),
            median(first_ms), *std::max_element(first_ms.begin(), first_ms.end()), max_bytes);
    }
};

// Every answer of one read, as the page asks again until the host says it has all.
template <typename Request>
AnswerCosts answer_all(HistoryService& service, Request request, std::string* first = nullptr)
{
    AnswerCosts costs;
    costs.calls = 1;
    for (;;) {
        auto start = Clock::now();
        nlohmann::json next;
        std::string script;
        service.answer(request, [&](HistoryAnswer answer) {
            if (!answer) {
                std::fprintf(stderr, "read failed: %s\n", answer.error().reason.c_str());
                std::exit(1);
            }
            next = (*answer)["next"];
            if (first && first->empty())
                *first = json_text(*answer); // once, for the page's half of the bench
            script = reply_script({ 1, std::move(*answer) });
        });
        costs.ms.push_back(ms_since(start));
        if (costs.first_ms.empty())
            costs.first_ms.push_back(costs.ms.back());
        costs.max_bytes = std::max(costs.max_bytes, script.size());
        if (next.is_null())
            return costs;
        request.skip = next.get<std::size_t>();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_bench <scratch folder> [answer.json]\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    auto file = folder / "history.sqlite3";
    for (const char* suffix : { "", "-wal", "-shm" })
        std::filesystem::remove(file.string() + suffix);

    // Ten years up to now, local offset -3 h; 8 focus periods a day with breaks.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t first_day = now / day_ms - 3650;
    std::vector<PeriodRecord> periods;
    std::uint64_t n = 0;
    for (std::int64_t day = first_day; day < now / day_ms; ++day) {
        std::int64_t at = day * day_ms + 12 * 3'600'000; // 09:00 local
        for (int i = 0; i < 8; ++i) {
            for (bool focus : { true, false }) {
                PeriodRecord period;
                period.key = key_of(++n);
                period.mode = focus ? PeriodMode::Pomodoro
                                    : (i == 3 ? PeriodMode::LongBreak : PeriodMode::ShortBreak);
                period.planned_seconds = focus ? 1500 : (i == 3 ? 900 : 300);
                period.counted_seconds
                    = (n % 11 == 0) ? period.planned_seconds / 2 : period.planned_seconds;
                period.outcome = (n % 11 == 0) ? PeriodOutcome::Skipped : PeriodOutcome::Finished;
                period.started_at_ms = at;
                period.ended_at_ms = at + period.counted_seconds * 1000LL;
                period.utc_offset_minutes = -180;
                if (focus) {
                    int task = static_cast<int>((n / 7) % 40);
                    char id[40];
                    std::snprintf(id, sizeof id, "6f1c2d3e-4b5a-4c6d-8e7f-%012d", task);
                    period.task_id = id;
                    period.task_name
                        = "Task number " + std::to_string(task) + ": write the chapter";
                }
                at = period.ended_at_ms + 60'000;
                periods.push_back(std::move(period));
            }
        }
    }
    std::printf("periods generated: %zu\n", periods.size());

    HistoryStore store(file);
    auto fill_start = Clock::now();
    for (std::size_t i = 0; i + 1000 < periods.size(); ++i) {
        if (auto done = store.append(periods[i]); !done) {
            std::fprintf(stderr, "append failed: %s\n", done.error().c_str());
            return 1;
        }
    }
    std::printf("filling: %.1f s\n", ms_since(fill_start) / 1000);

    // The last thousand one by one, timed: a write as the page makes it.
    std::vector<double> writes;
    for (std::size_t i = periods.size() - 1000; i < periods.size(); ++i) {
        auto start = Clock::now();
        if (!store.append(periods[i]))
            return 1;
        writes.push_back(ms_since(start));
    }
    std::printf("write one period: median %.3f ms, max %.3f ms\n", median(writes),
        *std::max_element(writes.begin(), writes.end()));

    // Opening the report: the 12 weeks, then (every day has a finished focus period, so
    // the streak reaches back ten years) one read per 364 days until the history ends.
    // Each answer is timed as the main thread makes it: the service's answer and the
    // script that delivers it.
    std::vector<double> opens;
    std::vector<double> recents;
    std::string first_answer;
    AnswerCosts open_costs;
    for (int round = 0; round < 11; ++round) {
        // A fresh store each round: the first use also opens the file.
        HistoryStore fresh(file);
        NoDialog dialog;
        HistoryService service(fresh, dialog);
        auto start = Clock::now();
        std::int64_t from = (now / day_ms - 84) * day_ms;
        auto recent = answer_all(service, ReadPeriods { from, now + 1 }, &first_answer);
        recents.push_back(ms_since(start));
        AnswerCosts costs = recent;
        for (std::int64_t to = from; to > (first_day - 364) * day_ms; to -= 364 * day_ms)
            costs.add(answer_all(service, ReadFocusEnds { to - 364 * day_ms, to }));
        opens.push_back(ms_since(start));
        open_costs.add(costs);
    }
    std::printf("report read, 12 weeks (%zu bytes of script in the first answer), store opened: "
                "median %.1f ms\n",
        first_answer.size(), median(recents));
    std::printf(
        "report reads with the streak followed 10 years back: median %.1f ms\n", median(opens));
    open_costs.print("ordinary ten years");

    // The longest names the page can send (16 KiB of UTF-8, "é" at its worst once escaped
    // for the script), on twelve weeks of a busy history in a file of their own.
    for (bool distinct : { false, true }) {
        auto long_file = folder / (distinct ? "long-distinct.sqlite3" : "long-one.sqlite3");
        for (const char* suffix : { "", "-wal", "-shm" })
            std::filesystem::remove(long_file.string() + suffix);
        std::string name;
        for (std::size_t i = 0; i * 2 < max_task_name_bytes; ++i)
            name += "\xC3\xA9";
        const int count = distinct ? 1344 : 6400;
        const std::int64_t first = now - 84 * day_ms;
        {
            HistoryStore long_store(long_file);
            for (int i = 0; i < count; ++i) {
                PeriodRecord period;
                period.key = key_of(1'000'000 + static_cast<std::uint64_t>(i));
                period.started_at_ms = first + static_cast<std::int64_t>(i) * (84 * day_ms / count);
                period.ended_at_ms = period.started_at_ms + 60'000;
                period.planned_seconds = 1500;
                period.counted_seconds = 60;
                period.task_id = distinct ? "task-" + std::to_string(i) : "task";
                period.task_name = name;
                if (!long_store.append(period))
                    return 1;
            }
        }
        // As the report is opened: by a program that has just started, the file new to it.
        AnswerCosts costs;
        for (int round = 0; round < 5; ++round) {
            HistoryStore long_store(long_file);
            NoDialog dialog;
            HistoryService service(long_store, dialog);
            costs.add(answer_all(service, ReadPeriods { first - day_ms, now + 1 }));
        }
        costs.print(distinct ? "12 weeks, 1,344 tasks each with a 16 KiB name"
                             : "12 weeks, 6,400 periods of one task with a 16 KiB name");
    }

    // One day's read, the oldest day and the latest: the index is scanned between the
    // range's bounds only, so an old day costs what a recent one does.
    for (auto [label, day] :
        { std::pair { "oldest", first_day }, std::pair { "latest", now / day_ms - 1 } }) {
        std::vector<double> reads;
        for (int round = 0; round < 11; ++round) {
            auto start = Clock::now();
            auto read = store.periods_between(day * day_ms, (day + 1) * day_ms);
            if (!read)
                return 1;
            reads.push_back(ms_since(start));
        }
        std::printf("one day's read, the %s day: median %.3f ms\n", label, median(reads));
    }

    {
        // Checkpoint so the size is the file's own, not the journal's.
        HistoryStore closing(file);
        (void)closing.periods_between(0, 1);
    }
    std::uintmax_t size = std::filesystem::file_size(file);
    std::printf("database size: %.2f MB (%ju bytes)\n", static_cast<double>(size) / 1e6, size);

    if (argc > 2)
        std::ofstream(argv[2]) << first_answer;
    return 0;
}
