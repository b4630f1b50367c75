// SPDX-License-Identifier: MIT
#include "bridge_fakes.hpp"
#include "fokusari/core/bridge_notifications.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace fokusari::core {
namespace {

    using testing::RecordingNotifier;

    // Turns page messages into ModuleCalls, has NotificationModule answer them, and compares the
    // replies with what a RecordingNotifier was asked to show. The helper wraps a module message
    // in an invoke envelope with callback 11 and error 22, so the function number of a reply tells
    // which way it went: 11 for success, 22 for refusal. The remaining tests cover the press
    // handler a window lends to its notifications, the script text that delivers a reply, and the
    // escaping of markup.
    ModuleCall call_of(std::string_view message)
    {
        // The message goes in as raw JSON, not as a quoted string, so a caller must pass a
        // complete JSON value; the last brace closes the envelope.
        auto parsed = parse_bridge_message(
            std::string(
                R"({"cmd":"invoke","callback":11,"error":22,"module":"Notification","message":)")
            + std::string(message) + "}");
        EXPECT_TRUE(parsed.has_value());
        return std::get<ModuleCall>(*parsed);
    }

    TEST(NotificationModule, AnswersPermissionWithoutAsking)
    {
        RecordingNotifier notifier;
        NotificationModule notifications(notifier);

        auto granted
            = notifications.answer(call_of(R"({"cmd":"isNotificationPermissionGranted"})"));
        EXPECT_EQ(granted.function, 11u);
        EXPECT_EQ(json_text(granted.argument), "true");

        auto requested
            = notifications.answer(call_of(R"({"cmd":"requestNotificationPermission"})"));
        EXPECT_EQ(requested.function, 11u);
        // json_text gives serialized JSON, so a string result carries its own quotes while the
        // boolean above has none.
        EXPECT_EQ(json_text(requested.argument), "\"granted\"");
        EXPECT_TRUE(notifier.shown.empty());
    }

    TEST(NotificationModule, PassesOnOnlyButtonsItKnows)
    {
        using enum NotificationButton;
        // options holds bare members of the options object: the loop puts them after the title and
        // closes the braces, so a fragment has no leading comma and no closing brace.
        struct Case {
            const char* options;
            std::vector<NotificationButton> buttons;
        };
        // In the last row four known keys are sent and the first three arrive, so the limit cuts
        // from the end.
        const Case cases[] = {
            { R"("body":"b")", {} },
            { R"("body":"b","buttons":["start-break"])", { StartBreak } },
            { R"("body":"b","buttons":["start-break","extend-break"])",
                { StartBreak, ExtendBreak } },
            { R"("body":"b","buttons":["skip-break"])", { SkipBreak } },
            { R"("body":"b","buttons":["start-focus"])", { StartFocus } },
            // Unknown keys, labels and other types are left out; the rest keep their order.
            { R"("body":"b","buttons":["Start break",7,null,"extend-break"])", { ExtendBreak } },
            { R"("body":"b","buttons":"start-break")", {} },
            { R"("body":"b","buttons":{"0":"start-break"})", {} },
            { R"("body":"b","button":"start-break")", {} },
            // Each at most once, and no more than a notification carries.
            { R"("body":"b","buttons":["skip-break","skip-break","skip-break"])", { SkipBreak } },
            { R"("body":"b","buttons":["start-break","start-focus","skip-break","extend-break"])",
                { StartBreak, StartFocus, SkipBreak } },
        };
        for (const auto& c : cases) {
            // A new recorder for each case keeps the count below at one; a shared one would add up
            // over the rows.
            RecordingNotifier notifier;
            NotificationModule notifications(notifier);
            auto reply = notifications.answer(
                call_of(std::string(R"({"cmd":"notification","options":{"title":"t",)") + c.options
                    + "}}"));
            SCOPED_TRACE(c.options);
            // A button it does not know leaves the notification as it would be without one.
            EXPECT_EQ(reply.function, 11u);
            // ASSERT, because the lines below index shown[0].
            ASSERT_EQ(notifier.shown.size(), 1u);
            EXPECT_EQ(notifier.shown[0].summary, "t");
            EXPECT_EQ(notifier.shown[0].body, "b");
            EXPECT_EQ(notifier.shown[0].buttons, c.buttons);
        }
    }

    // A notification holds only a weak link to the press handler. The window's notifier owns the
    // handler, so destroying the window is enough to cut off later presses.
    TEST(WindowNotifier, MarksEachNotificationAsItsWindowsUntilTheWindowGoes)
    {
        RecordingNotifier shared;
        std::vector<NotificationButton> pressed;
        // Held by pointer so that the test can destroy the window while the shared notifier lives
        // on.
        auto window = std::make_unique<WindowNotifier>(
            shared, [&pressed](NotificationButton button) { pressed.push_back(button); });
        // The link is left empty here; WindowNotifier has to fill it in before it passes the
        // notification on.
        window->show({ "t", "b", { NotificationButton::StartFocus }, {} });
        ASSERT_EQ(shared.shown.size(), 1u);
        auto handler = shared.shown[0].pressed.lock();
        ASSERT_TRUE(handler);
        (*handler)(NotificationButton::StartFocus);
        EXPECT_EQ(pressed, std::vector { NotificationButton::StartFocus });
        // The locked pointer is an owner too: if it were kept, the handler would outlive the
        // window and expired() would be false.
        handler.reset();
        window.reset();
        EXPECT_TRUE(shared.shown[0].pressed.expired());
    }

    TEST(NotificationModule, ShowsTitleAndBodyAndAnswersNull)
    {
        RecordingNotifier notifier;
        NotificationModule notifications(notifier);

        auto reply = notifications.answer(call_of(
            R"({"cmd":"notification","options":{"title":"Fokusari","body":"a <b> & c","icon":"/favicon-focus-128x128.png"}})"));
        EXPECT_EQ(reply.function, 11u);
        EXPECT_EQ(json_text(reply.argument), "null");
        ASSERT_EQ(notifier.shown.size(), 1u);
        EXPECT_EQ(notifier.shown[0].summary, "Fokusari");
        // Plain text here: escaping is the notifier's job, as only it knows the server.
        EXPECT_EQ(notifier.shown[0].body, "a <b> & c");

        notifications.answer(call_of(R"({"cmd":"notification","options":{"title":"No body"}})"));
        ASSERT_EQ(notifier.shown.size(), 2u);
        // A missing body is no error, unlike a missing title: it arrives as empty text.
        EXPECT_EQ(notifier.shown[1].body, "");
    }

    TEST(NotificationModule, RefusesUndecodableRequestWithTheDecodingError)
    {
        RecordingNotifier notifier;
        NotificationModule notifications(notifier);

        auto reply
            = notifications.answer(call_of(R"({"cmd":"notification","options":{"body":"x"}})"));
        EXPECT_EQ(reply.function, 22u);
        EXPECT_EQ(json_text(reply.argument), "\"missing field `title`\"");
        EXPECT_TRUE(notifier.shown.empty());
    }

    TEST(ReplyScript, CallsOnlyTheNamedFunctionWithTheHostsJson)
    {
        // 4294967295 is the largest 32-bit unsigned value; printed as signed it would become -1
        // and name another property. The typeof check makes the script do nothing when the page
        // has no such function.
        EXPECT_EQ(reply_script({ 4294967295u, "granted" }),
            R"((function(f){if(typeof f==="function")f("granted");})(window["_4294967295"]);)");
    }

    TEST(NotificationMarkup, EscapesEveryMarkupCharacter)
    {
        EXPECT_EQ(escape_notification_markup("Time for a short break!"), "Time for a short break!");
        EXPECT_EQ(escape_notification_markup("<b>&</b> \"x\" 'y'"),
            "&lt;b&gt;&amp;&lt;/b&gt; &quot;x&quot; &apos;y&apos;");
        // Text that already looks like an entity is escaped again, so the user sees exactly the
        // characters that were passed in.
        EXPECT_EQ(escape_notification_markup("&amp;"), "&amp;amp;");
        EXPECT_EQ(escape_notification_markup("ünïcode ⏰"), "ünïcode ⏰");
    }

} // namespace
} // namespace fokusari::core
