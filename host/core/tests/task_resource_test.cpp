// SPDX-License-Identifier: MIT
#include "fokusari/core/task_resource.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace fokusari::core;

// Tests how TaskResource reads a SyncTask out of an iCalendar text and writes changes back while
// leaving the rest of that text in place. Most tests decode a text, change the task through
// update, encode it and decode the result again, so reading and writing check each other. The last
// ones set the bounds for values that other apps may write and list the texts that decode must
// refuse. This fixed time stands in for the clock.
constexpr std::int64_t now_s = 1'800'000'000; // 2027-01-15T08:00:00Z

// A task as another app writes it: what we do not use must survive our edits.
const std::string foreign = "BEGIN:VCALENDAR\r\n"
                            "VERSION:2.0\r\n"
                            "PRODID:-//Other//App//EN\r\n"
                            "X-WR-CALNAME:Home\r\n"
                            "BEGIN:VTODO\r\n"
                            "UID:other-app-42@example.org\r\n"
                            "DTSTAMP:20260101T100000Z\r\n"
                            "LAST-MODIFIED:20260101T100000Z\r\n"
                            "SUMMARY:Grüße an Zoë 😀\\, bitte\r\n"
                            "DESCRIPTION:Line one\\nLine two\r\n"
                            "DUE;VALUE=DATE:20260301\r\n"
                            "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
                            "CATEGORIES:Work,Home\r\n"
                            "X-OTHER-APP-COLOUR;X-PARAM=1:#ff0000\r\n"
                            "X-FOKUSARI-ESTIMATE:3\r\n"
                            "X-APPLE-SORT-ORDER:712\r\n"
                            "BEGIN:VALARM\r\n"
                            "ACTION:DISPLAY\r\n"
                            "DESCRIPTION:Reminder\r\n"
                            "TRIGGER:-PT15M\r\n"
                            "END:VALARM\r\n"
                            "END:VTODO\r\n"
                            "END:VCALENDAR\r\n";

// What must come through an edit unchanged. SUMMARY, LAST-MODIFIED and the estimate are not listed
// because the edit rewrites them, nor is CATEGORIES, which comes back in another form.
const std::vector<std::string> foreign_lines { "PRODID:-//Other//App//EN", "X-WR-CALNAME:Home",
    "UID:other-app-42@example.org", "DESCRIPTION:Line one\\nLine two", "DUE;VALUE=DATE:20260301",
    "RRULE:FREQ=WEEKLY;BYDAY=MO", "X-OTHER-APP-COLOUR;X-PARAM=1:#ff0000", "BEGIN:VALARM",
    "ACTION:DISPLAY", "DESCRIPTION:Reminder", "TRIGGER:-PT15M", "END:VALARM" };

// For texts that are expected to decode; refusals are checked on decode itself. The error is read
// only when the check fails, since a result that holds a value has no error to read.
TaskResource decoded(const std::string& text)
{
    auto resource = TaskResource::decode(text);
    EXPECT_TRUE(resource.has_value()) << resource.error();
    return std::move(*resource);
}

// iCalendar breaks long lines with CRLF and a space. Taking out those three characters joins them
// again, so that a search for a whole line cannot miss one that was folded.
std::string without_folding(std::string text)
{
    for (auto at = text.find("\r\n "); at != std::string::npos; at = text.find("\r\n "))
        text.erase(at, 3);
    return text;
}

TEST(TaskResource, ReadsAnotherAppsTask)
{
    auto resource = decoded(foreign);
    // The escaped comma in SUMMARY is read as a plain one. The 3 and the 712 come from the
    // estimate and sort order properties, and the credit is 0 because the text has no property for
    // it.
    EXPECT_EQ(resource.task(),
        (SyncTask { "other-app-42@example.org", "Grüße an Zoë 😀, bitte", 3, false, 0, 712 }));
    // 2026-01-01T10:00:00Z, the LAST-MODIFIED of the text, in seconds.
    EXPECT_EQ(resource.last_modified(), 1767261600);
}

TEST(TaskResource, AnEditChangesOnlyItsFieldsAndKeepsEverythingElse)
{
    auto resource = decoded(foreign);
    auto task = resource.task();
    task.name = "Neu: ünïcødé";
    task.estimate = 5;
    task.completed = true;
    task.credited = 2;
    resource.update(task, now_s);
    auto text = without_folding(resource.encode());
    for (const auto& line : foreign_lines)
        EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text;
    // The library writes a list of categories as one property per value, which means
    // the same (RFC 5545, 3.8.1.2).
    EXPECT_NE(text.find("CATEGORIES:Work\r\n"), std::string::npos);
    EXPECT_NE(text.find("CATEGORIES:Home\r\n"), std::string::npos);
    EXPECT_NE(text.find("STATUS:COMPLETED\r\n"), std::string::npos);
    EXPECT_NE(text.find("COMPLETED:20270115T080000Z\r\n"), std::string::npos);
    EXPECT_NE(text.find("LAST-MODIFIED:20270115T080000Z\r\n"), std::string::npos);
    // The old stamp has to be replaced, not joined by a second one.
    EXPECT_EQ(text.find("LAST-MODIFIED:20260101"), std::string::npos);

    auto again = decoded(text);
    EXPECT_EQ(
        again.task(), (SyncTask { "other-app-42@example.org", "Neu: ünïcødé", 5, true, 2, 712 }));
    EXPECT_EQ(again.last_modified(), now_s);

    // Reopening starts from the resource that was read back, so the properties to be removed are
    // ones that came out of the encoded text.
    task.completed = false;
    again.update(task, now_s + 60);
    auto reopened = again.encode();
    // With its colon this finds the COMPLETED property and not the value in STATUS:COMPLETED.
    EXPECT_EQ(reopened.find("COMPLETED:"), std::string::npos);
    EXPECT_EQ(reopened.find("PERCENT-COMPLETE"), std::string::npos);
    EXPECT_NE(reopened.find("STATUS:NEEDS-ACTION\r\n"), std::string::npos);
    EXPECT_FALSE(decoded(reopened).task().completed);
}

TEST(TaskResource, AnUpdateWithoutChangesWritesNothing)
{
    auto resource = decoded(foreign);
    auto before = resource.encode();
    // The time given is later than the stamp in the text. If update set LAST-MODIFIED without a
    // changed field, the two texts would differ, and the untouched task would look newly edited to
    // other machines.
    resource.update(resource.task(), now_s);
    EXPECT_EQ(resource.encode(), before);
}

TEST(TaskResource, ANewTaskReadsBackAsItself)
{
    // The comma, the semicolon and the line break have a meaning of their own in iCalendar text
    // and must be escaped on writing and restored on reading.
    SyncTask task { "11111111-1111-4111-8111-111111111111", "Write, then\nread; \"quote\"", 4, true,
        7, 3 };
    auto created = TaskResource::create(task, now_s);
    EXPECT_EQ(created.task(), task);
    auto text = created.encode();
    EXPECT_EQ(decoded(text).task(), task);
    EXPECT_NE(text.find("BEGIN:VCALENDAR"), std::string::npos);
    EXPECT_NE(text.find("DTSTAMP:20270115T080000Z"), std::string::npos);

    // What text cannot carry is left out, and the resource says what it holds.
    auto cleaned = TaskResource::create({ task.id, "a\rb\x01", 1, false, 0, 0 }, now_s);
    // The carriage return and the control character are already gone from the created resource,
    // before it is encoded. A caller that keeps task() therefore holds the same name that a later
    // decode returns.
    EXPECT_EQ(cleaned.task().name, "ab");
    EXPECT_EQ(decoded(cleaned.encode()).task().name, "ab");

    SyncTask unnamed { "22222222-2222-4222-8222-222222222222", "", 1, false, 0, 0 };
    EXPECT_EQ(decoded(TaskResource::create(unnamed, now_s).encode()).task(), unnamed);
}

// Puts the given lines into an otherwise minimal task with the UID u1. Each line must bring its
// own CRLF, because END:VTODO follows directly.
std::string todo_with(const std::string& lines)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:u1\r\n" + lines
        + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

TEST(TaskResource, BringsValuesWithinTheTasksBounds)
{
    struct Case {
        std::string lines;
        SyncTask expected;
    };
    // Longer than the limit of 16 * 1024 = 16384 bytes for a name.
    const std::string long_name(20000, 'n');
    // Numbers out of range move to the nearest bound: an estimate of 0 becomes 1 and 25 becomes
    // 20, a credit of -4 becomes 0. Text that is not a whole number, such as "two" or "1.5", gives
    // the default instead, while blanks around a 7 do no harm. Either COMPLETED or
    // STATUS:COMPLETED makes a task completed. A byte that is not UTF-8 turns into the replacement
    // character.
    const std::vector<Case> cases {
        { "", { "u1", "", 1, false, 0, 0 } },
        { "X-FOKUSARI-ESTIMATE:0\r\nX-FOKUSARI-POMODOROS:-4\r\n", { "u1", "", 1, false, 0, 0 } },
        { "X-FOKUSARI-ESTIMATE:25\r\nX-FOKUSARI-POMODOROS:99999999999\r\n",
            { "u1", "", 20, false, max_sync_credited, 0 } },
        { "X-FOKUSARI-ESTIMATE:two\r\nX-APPLE-SORT-ORDER:1.5\r\n", { "u1", "", 1, false, 0, 0 } },
        { "X-FOKUSARI-ESTIMATE: 7 \r\nX-APPLE-SORT-ORDER:-3\r\n", { "u1", "", 7, false, 0, -3 } },
        { "COMPLETED:20260101T000000Z\r\n", { "u1", "", 1, true, 0, 0 } },
        { "STATUS:COMPLETED\r\n", { "u1", "", 1, true, 0, 0 } },
        { "STATUS:CANCELLED\r\n", { "u1", "", 1, false, 0, 0 } },
        { "SUMMARY:a\r\x08"
          "b\tc\\nd\r\n",
            { "u1", "ab\tc\nd", 1, false, 0, 0 } },
        { "SUMMARY:bad \xff byte\r\n", { "u1", "bad \xEF\xBF\xBD byte", 1, false, 0, 0 } },
        { "SUMMARY:" + long_name + "\r\n", { "u1", std::string(16 * 1024, 'n'), 1, false, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(todo_with(c.lines)).task(), c.expected) << c.lines.substr(0, 80);

    // A cut never splits a character.
    std::string wide;
    // The euro sign takes three bytes in UTF-8, so the name has 18000 bytes and must be cut.
    for (int i = 0; i < 6000; ++i)
        wide += "€";
    auto name = decoded(todo_with("SUMMARY:" + wide + "\r\n")).task().name;
    // 16384 leaves a remainder of 1 when divided by 3, so the cut falls back to 16383 bytes, which
    // is 5461 whole characters.
    EXPECT_EQ(name.size(), 16 * 1024 - 16 * 1024 % 3);
}

TEST(TaskResource, KeepsTheOverridesOfARecurringTask)
{
    // Both entries have the UID r. The second one carries a RECURRENCE-ID, which makes it a
    // changed occurrence of the first and not a second task.
    auto text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                "BEGIN:VTODO\r\nUID:r\r\nSUMMARY:Weekly\r\nRRULE:FREQ=WEEKLY\r\nEND:VTODO\r\n"
                "BEGIN:VTODO\r\nUID:r\r\nRECURRENCE-ID:20260105T090000Z\r\nSUMMARY:Moved\r\n"
                "END:VTODO\r\nEND:VCALENDAR\r\n";
    auto resource = decoded(text);
    // The name comes from the entry with the rule, not from the override.
    EXPECT_EQ(resource.task().name, "Weekly");
    auto task = resource.task();
    task.name = "Weekly review";
    resource.update(task, now_s);
    auto written = resource.encode();
    // The rename must reach the main entry alone and leave the name of the single occurrence as it
    // was.
    EXPECT_NE(written.find("SUMMARY:Moved\r\n"), std::string::npos);
    EXPECT_NE(written.find("SUMMARY:Weekly review\r\n"), std::string::npos);
}

TEST(TaskResource, RefusesWhatIsNotOneTask)
{
    // As many alarms are closed as opened, so this text is well balanced and just nested very
    // deeply.
    std::string nested = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:d\r\n";
    for (int i = 0; i < 40; ++i)
        nested += "BEGIN:VALARM\r\n";
    for (int i = 0; i < 40; ++i)
        nested += "END:VALARM\r\n";
    nested += "END:VTODO\r\nEND:VCALENDAR\r\n";
    // The second part of each pair names the case in a failure message. The UID with the control
    // character is split into two literals because \x01b would be read as a single escape. The NUL
    // byte is appended as a string of length one, since a plain literal would end there.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "", "empty" },
        { "not a calendar", "text" },
        { "BEGIN:VTODO\r\nUID:x\r\nEND:VTODO\r\n", "a VTODO outside a VCALENDAR" },
        { "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
            "an event" },
        { "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a\r\nEND:VTODO\r\nBEGIN:VTODO\r\nUID:b\r\n"
          "END:VTODO\r\nEND:VCALENDAR\r\n",
            "two tasks" },
        { "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:x\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
            "no UID" },
        { "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a\x01"
          "b\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
            "a control character in the UID" },
        { "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:" + std::string(300, 'u')
                + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
            "a UID longer than a task id" },
        { todo_with("") + std::string(1, '\0'), "a NUL byte" },
        { todo_with("DESCRIPTION:" + std::string(1024 * 1024, 'd') + "\r\n"), "more than 1 MiB" },
        { nested, "deep nesting" },
    };
    for (const auto& [text, name] : cases)
        EXPECT_FALSE(TaskResource::decode(text).has_value()) << name;
}

} // namespace
