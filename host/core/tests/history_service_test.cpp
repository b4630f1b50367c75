// SPDX-License-Identifier: MIT
#include "fokusari/core/history_service.hpp"

#include <gtest/gtest.h>
#include <set>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // Period n starts n million milliseconds after the epoch and lasts 1500000 ms, so period 2
    // runs from 2000000 to 3500000. Starts rise with n, which lets the tests recognise a row by
    // its start alone.
    PeriodRecord period(int n, std::string task_id, std::string task_name)
    {
        PeriodRecord p;
        p.key = std::string(16, '\x5a');
        // The low four bytes of n go into the key, lowest first, and the other twelve stay as they
        // are: 258 gives 2, 1, 0, 0. Each n thus has a key of its own; a repeated key would be
        // taken for a period already stored and dropped.
        for (std::size_t i = 0; i < 4; ++i)
            p.key[i] = static_cast<char>(n >> (8 * i));
        p.started_at_ms = 1'000'000LL * n;
        p.ended_at_ms = p.started_at_ms + 1'500'000;
        p.planned_seconds = 1500;
        p.counted_seconds = 1500;
        p.task_id = std::move(task_id);
        p.task_name = std::move(task_name);
        return p;
    }

    // What the page does: asks again from "next" until none, joining the rows with
    // their task. Every answer's script stays under the cap.
    PeriodsRead grouped(const std::vector<PeriodRecord>& periods)
    {
        PeriodsRead read;
        for (const auto& period : periods)
            read.add(period);
        return read;
    }

    // The service needs a dialog to be built, though these tests ask for no export. This one
    // answers at once with no path.
    class NoDialog final : public SaveDialog {
    public:
        void choose(const std::string&,
            std::function<void(std::optional<std::filesystem::path>)> chosen) override
        {
            chosen(std::nullopt);
        }
    };

    // Whether the pages are cut from a set built by hand, which holds its names, or
    // answered by the service from a store, which reads each answer's names as it goes.
    enum class Through { HeldNames, Store };

    // Collects the rows of all answers as pairs of start and task name, and checks each answer on
    // the way. Both routes give the same kind of list, so the caller can hold them to the same
    // rows and the same number of answers.
    std::vector<std::pair<std::int64_t, std::string>> read_all(
        const std::vector<PeriodRecord>& periods, std::size_t* answers, Through through)
    {
        auto read = grouped(periods);
        HistoryStore store(":memory:");
        NoDialog dialog;
        HistoryService service(store, dialog);
        for (const auto& period : periods)
            if (through == Through::Store) {
                EXPECT_TRUE(store.append(period).has_value());
            }
        std::vector<std::pair<std::int64_t, std::string>> rows;
        // Holds the position to ask from: 0 at first, then whatever the last answer gave as
        // "next", until that is null.
        json next = 0;
        *answers = 0;
        while (!next.is_null()) {
            json answer;
            if (through == Through::HeldNames) {
                answer = periods_json(read, next.get<std::size_t>(), std::nullopt);
            } else {
                // The callback has to run before answer() returns, because the result is read
                // right below. value() throws if the service reported an error.
                service.answer(ReadPeriods { 0, 1'000'000'000'000'000, next.get<std::size_t>() },
                    [&](HistoryAnswer got) { answer = got.value(); });
            }
            ++*answers;
            // Measured on the text that is sent, so escapes count at their full length, with 64
            // KiB allowed on top of max_answer_bytes.
            EXPECT_LE(json_text(answer).size(), max_answer_bytes + 64 * 1024);
            EXPECT_LE(answer["periods"].size(), max_answer_rows);
            // An answer without rows would carry the walk no further.
            EXPECT_FALSE(answer["periods"].empty());
            // A task is known by its id and name together. The set starts afresh for each answer,
            // since a later answer has to send again the tasks its own rows use.
            std::set<std::pair<std::string, std::string>> sent;
            for (const auto& task : answer["tasks"])
                EXPECT_TRUE(
                    sent.insert({ task["id"].get<std::string>(), task["name"].get<std::string>() })
                        .second)
                    << "a task twice";
            // A row names its task by an index into the list of the same answer, so the name has
            // to be looked up before the next answer takes its place.
            for (const auto& row : answer["periods"]) {
                std::string name = row["task"].is_null()
                    ? "-"
                    : answer["tasks"][row["task"].get<std::size_t>()]["name"].get<std::string>();
                rows.emplace_back(row["startedAt"].get<std::int64_t>(), name);
            }
            next = answer["next"];
        }
        return rows;
    }

    TEST(HistoryAnswer, SendsEachTaskOnceAndStopsAtItsSizeWithoutLosingARow)
    {
        const std::string longest(max_task_name_bytes, 'x');
        const std::string accented = [] {
            // 8192 letters are 16384 bytes in UTF-8 but 49152 once escaped, so a hundred such
            // names come to about 4.9 million bytes. The size has to be counted after escaping for
            // the pages to be cut in the right place.
            std::string text;
            for (int i = 0; i < 8192; ++i)
                text += "\xC3\xA9"; // é: six bytes each once escaped for the script
            return text;
        }();
        struct Case {
            const char* what;
            int count;
            std::function<PeriodRecord(int)> make;
            std::size_t answers;
        };
        // Twice max_answer_rows plus one needs three answers, the last with a single row. In the
        // final case 3000 rows share one escaped name of 49152 bytes and still fit one answer,
        // because the name is sent once and not with each row.
        const Case cases[] = {
            { "one task, few rows", 30, [](int n) { return period(n, "t", "Write"); }, 1 },
            { "no task", 5, [](int n) { return period(n, "", ""); }, 1 },
            { "more rows than one answer holds", static_cast<int>(max_answer_rows) * 2 + 1,
                [](int n) { return period(n, "t" + std::to_string(n % 3), "Task"); }, 3 },
            { "the longest names, each its own task", 200,
                [&](int n) { return period(n, "t" + std::to_string(n), longest); }, 4 },
            { "accented names, each its own task", 100,
                [&](int n) { return period(n, "t" + std::to_string(n), accented); }, 5 },
            { "one long name many times", 3000, [&](int n) { return period(n, "t", accented); },
                1 },
        };
        for (const auto& c : cases) {
            std::vector<PeriodRecord> periods;
            for (int n = 1; n <= c.count; ++n)
                periods.push_back(c.make(n));
            for (auto through : { Through::HeldNames, Through::Store }) {
                SCOPED_TRACE(std::string(c.what)
                    + (through == Through::Store ? ", from the store" : ", held"));
                std::size_t answers = 0;
                auto rows = read_all(periods, &answers, through);
                // Checked first because the loop below indexes both lists by the same position.
                ASSERT_EQ(rows.size(), periods.size());
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    EXPECT_EQ(rows[i].first, periods[i].started_at_ms);
                    EXPECT_EQ(
                        rows[i].second, periods[i].task_id.empty() ? "-" : periods[i].task_name);
                }
                // The number is exact: a higher one would mean answers cut too early, a lower one
                // an answer grown past its cap.
                EXPECT_EQ(answers, c.answers);
            }
        }
    }

    TEST(HistoryAnswer, ARenamedTaskIsSentUnderEachName)
    {
        std::vector<PeriodRecord> periods
            = { period(1, "t", "Old"), period(2, "t", "New"), period(3, "t", "Old") };
        auto answer = periods_json(grouped(periods), 0, std::nullopt);
        // Three periods with one id give two tasks, since the name is part of what tells tasks
        // apart. The first and third rows share the entry for "Old".
        ASSERT_EQ(answer["tasks"].size(), 2u);
        EXPECT_EQ(answer["periods"][0]["task"], answer["periods"][2]["task"]);
        EXPECT_NE(answer["periods"][0]["task"], answer["periods"][1]["task"]);
        // Past the end (a history that shrank meanwhile): empty, and nothing more to ask.
        auto past = periods_json(grouped(periods), 9, std::nullopt);
        EXPECT_TRUE(past["periods"].empty());
        EXPECT_TRUE(past["next"].is_null());
    }

    // The pages of one read come from one query: a period written between them (here
    // one that sorts first) must not shift a row into the next page twice.
    TEST(HistoryAnswer, ThePagesOfOneReadAreOneSnapshot)
    {
        HistoryStore store(":memory:");
        NoDialog dialog;
        HistoryService service(store, dialog);
        // One row more than an answer holds, so the second page has exactly one row if nothing
        // shifts.
        auto count = static_cast<int>(max_answer_rows) + 1;
        // The numbers start at 11 to leave room for period 1, which is written later and sorts
        // before all of these.
        for (int n = 1; n <= count; ++n)
            ASSERT_TRUE(store.append(period(n + 10, "t", "Write")).has_value());
        auto ask = [&](std::size_t skip) {
            json got;
            service.answer(ReadPeriods { 0, 1'000'000'000'000, skip },
                [&](HistoryAnswer answer) { got = answer.value(); });
            return got;
        };
        auto first = ask(0);
        ASSERT_EQ(first["next"], max_answer_rows);
        // With this row, a second page taken from a new query would skip max_answer_rows of
        // max_answer_rows + 2 rows and return two, the first of them already sent.
        ASSERT_TRUE(store.append(period(1, "t", "Write")).has_value());
        auto second = ask(first["next"].get<std::size_t>());
        ASSERT_EQ(second["periods"].size(), 1u);
        // The last period written before the first page was asked for, number count + 10.
        EXPECT_EQ(second["periods"][0]["startedAt"], 1'000'000LL * (count + 10));
        EXPECT_TRUE(second["next"].is_null());
        // A new read sees the period written meanwhile.
        EXPECT_EQ(ask(0)["periods"][0]["startedAt"], 1'000'000LL);
    }

} // namespace
} // namespace fokusari::core
