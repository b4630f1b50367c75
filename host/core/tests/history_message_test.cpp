// SPDX-License-Identifier: MIT
#include "fokusari/core/history_message.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // A period that decoding accepts, kept as the base from which the refusal cases break one
    // field at a time. Its numbers agree with each other: the end is 300000 ms after the start,
    // which is the 300 seconds counted.
    json good_period()
    {
        return json::parse(R"({"key":"0f8fad5b-d9cb-469f-a165-70867728950e","mode":"Short Break",
            "startedAt":1772353800000,"endedAt":1772354100000,"utcOffsetMinutes":-180,
            "plannedSeconds":300,"countedSeconds":300,"outcome":"skipped",
            "taskId":"6b1e","taskName":"Read ✓"})");
    }

    TEST(HistoryRequest, DecodesTheCommands)
    {
        // The braces build a JSON object, since nlohmann::json reads a list of pairs that each
        // begin with a string as keys and values.
        auto record = decode_history_request({ { "cmd", "record" }, { "period", good_period() } });
        ASSERT_TRUE(record.has_value()) << record.error();
        // std::get throws when the variant holds another command, so a wrongly chosen type fails
        // the test here instead of being read as a record.
        const auto& period = std::get<RecordPeriod>(*record).period;
        EXPECT_EQ(encode_period_key(period.key), "0f8fad5b-d9cb-469f-a165-70867728950e");
        EXPECT_EQ(period.mode, PeriodMode::ShortBreak);
        EXPECT_EQ(period.started_at_ms, 1772353800000);
        EXPECT_EQ(period.ended_at_ms, 1772354100000);
        EXPECT_EQ(period.utc_offset_minutes, -180);
        EXPECT_EQ(period.planned_seconds, 300);
        EXPECT_EQ(period.counted_seconds, 300);
        EXPECT_EQ(period.outcome, PeriodOutcome::Skipped);
        EXPECT_EQ(period.task_id, "6b1e");
        EXPECT_EQ(period.task_name, "Read ✓");

        auto read = decode_history_request({ { "cmd", "read" }, { "from", 10 }, { "to", 20 } });
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(std::get<ReadPeriods>(*read).from_ms, 10);
        EXPECT_EQ(std::get<ReadPeriods>(*read).to_ms, 20);

        auto ends = decode_history_request({ { "cmd", "focusEnds" }, { "from", 1 }, { "to", 2 } });
        ASSERT_TRUE(ends.has_value()) << ends.error();
        EXPECT_EQ(std::get<ReadFocusEnds>(*ends).to_ms, 2);

        auto export_call = decode_history_request({ { "cmd", "export" } });
        ASSERT_TRUE(export_call.has_value());
        EXPECT_TRUE(std::holds_alternative<ExportHistory>(*export_call));
    }

    TEST(HistoryRequest, ANameWithoutATaskIsDropped)
    {
        auto period = good_period();
        // The id is emptied, not removed: a missing taskId is refused outright, as the case table
        // below shows, while an empty one means a period without a task.
        period["taskId"] = "";
        auto record = decode_history_request({ { "cmd", "record" }, { "period", period } });
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(std::get<RecordPeriod>(*record).period.task_name, "");
    }

    // Each case breaks one field of a good period; the refusal names that field.
    TEST(HistoryRequest, RefusesBadPeriodFieldsByName)
    {
        // Many values sit one step past a limit: 1081 minutes of offset, 59 and 5401 planned
        // seconds, 86401 counted seconds, a 257-byte id. The key texts are one digit short, have
        // an underscore for a dash, or hold a letter that is no hex digit. 253402300800000 is the
        // first millisecond of the year 10000. 18446744073709551615 fits only an unsigned 64-bit
        // number and would turn into -1 if it were cast to a signed one before the check.
        const struct {
            const char* field;
            json value; // null: remove the field
        } cases[] = {
            { "key", nullptr },
            { "key", "0f8fad5b-d9cb-469f-a165-70867728950" },
            { "key", "0f8fad5b_d9cb-469f-a165-70867728950e" },
            { "key", "zf8fad5b-d9cb-469f-a165-70867728950e" },
            { "key", 5 },
            { "mode", "Coffee" },
            { "mode", "pomodoro" },
            { "startedAt", -1 },
            { "startedAt", 1.5 },
            { "startedAt", "1772353800000" },
            { "startedAt", 253402300800000 },
            { "endedAt", 1772353799999 }, // before the start
            { "endedAt", 18446744073709551615u },
            { "utcOffsetMinutes", 1081 },
            { "utcOffsetMinutes", -1081 },
            { "plannedSeconds", 59 },
            { "plannedSeconds", 5401 },
            { "countedSeconds", -1 },
            { "countedSeconds", 86401 },
            { "outcome", "paused" },
            { "outcome", true },
            { "taskId", std::string(257, 'a') },
            { "taskId", nullptr },
            { "taskName", std::string(16 * 1024 + 1, 'a') },
            { "taskName", json::array() },
        };
        for (const auto& c : cases) {
            auto period = good_period();
            // Null is the table's mark for removal, so these cases send no literal JSON null.
            if (c.value.is_null())
                period.erase(c.field);
            else
                period[c.field] = c.value;
            // The value is cut to 40 characters because the name that is too long would otherwise
            // put 16 KiB into the trace.
            SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump().substr(0, 40));
            auto record = decode_history_request({ { "cmd", "record" }, { "period", period } });
            // This has to stop the test, since error() may not be read from a result that holds a
            // value.
            ASSERT_FALSE(record.has_value());
            EXPECT_NE(record.error().find(c.field), std::string::npos) << record.error();
        }
    }

    TEST(HistoryRequest, RefusesBadCallsWithAReason)
    {
        // The cases run from a missing or wrongly typed period to a document that is no object at
        // all, so decoding has to check the shape before it looks up a field.
        const char* cases[] = {
            R"({"cmd":"record"})",
            R"({"cmd":"record","period":[]})",
            R"({"cmd":"read","from":10})",
            R"({"cmd":"read","from":20,"to":10})",
            R"({"cmd":"read","from":0,"to":34560000000001})", // more than 400 days
            R"({"cmd":"read","from":-5,"to":10})",
            R"({"cmd":"focusEnds","from":0,"to":34560000000001})",
            R"({"cmd":"drop"})",
            R"({"cmd":7})",
            R"({})",
            R"([])",
        };
        for (const char* text : cases) {
            SCOPED_TRACE(text);
            // Each text is valid JSON, so parse() does not throw and the refusal comes from the
            // decoding alone.
            auto decoded = decode_history_request(json::parse(text));
            ASSERT_FALSE(decoded.has_value());
            EXPECT_FALSE(decoded.error().empty());
        }
    }

} // namespace
} // namespace fokusari::core
