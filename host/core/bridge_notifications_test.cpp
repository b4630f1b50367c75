// SPDX-License-Identifier: MIT
#include "core/bridge_notifications.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace fokusari::core {
namespace {

    // Stands in for the desktop: it keeps a copy of each notification in call order, so a test can
    // check both what was shown and that nothing was.
    class RecordingNotifier final : public Notifier {
    public:
        void show(const DesktopNotification& notification) override
        {
            shown.push_back(notification);
        }
        std::vector<DesktopNotification> shown;
    };

    // Wraps the inner message in a full bridge call and runs it through the real parser, so the
    // tests cover decoding too. The text is pasted in unquoted and must itself be valid JSON.
    // Callback 11 and error 22 differ so that a reply's function number tells an answer from a
    // refusal.
    ModuleCall call_of(std::string_view message)
    {
        auto parsed = parse_bridge_message(
            std::string(
                R"({"cmd":"invoke","callback":11,"error":22,"module":"Notification","message":)")
            + std::string(message) + "}");
        EXPECT_TRUE(parsed.has_value());
        // Throws std::bad_variant_access if the text was parsed as another kind of message.
        return std::get<ModuleCall>(*parsed);
    }

    TEST(ToastService, AnswersPermissionWithoutAsking)
    {
        RecordingNotifier notifier;
        ToastService service(notifier);

        auto granted = service.answer(call_of(R"({"cmd":"isNotificationPermissionGranted"})"));
        EXPECT_EQ(granted.function, 11u);
        EXPECT_EQ(granted.argument_json, "true");

        auto requested = service.answer(call_of(R"({"cmd":"requestNotificationPermission"})"));
        EXPECT_EQ(requested.function, 11u);
        EXPECT_EQ(requested.argument_json, "\"granted\"");
        // Checked after both calls: neither permission command may reach the notifier.
        EXPECT_TRUE(notifier.shown.empty());
    }

    TEST(ToastService, ShowsTitleAndBodyAndAnswersNull)
    {
        RecordingNotifier notifier;
        ToastService service(notifier);

        auto reply = service.answer(call_of(
            R"({"cmd":"notification","options":{"title":"Fokusari","body":"a <b> & c","icon":"/favicon-focus-128x128.png"}})"));
        EXPECT_EQ(reply.function, 11u);
        EXPECT_EQ(reply.argument_json, "null");
        // ASSERT rather than EXPECT, because the lines below index into the vector and must not
        // run if it is empty.
        ASSERT_EQ(notifier.shown.size(), 1u);
        EXPECT_EQ(notifier.shown[0].summary, "Fokusari");
        // Plain text here: escaping is the notifier's job, as only it knows the server.
        EXPECT_EQ(notifier.shown[0].body, "a <b> & c");

        // A missing body is not an error: it reaches the notifier as an empty string.
        service.answer(call_of(R"({"cmd":"notification","options":{"title":"No body"}})"));
        ASSERT_EQ(notifier.shown.size(), 2u);
        EXPECT_EQ(notifier.shown[1].body, "");
    }

    TEST(ToastService, RefusesUndecodableRequestWithTheDecodingError)
    {
        RecordingNotifier notifier;
        ToastService service(notifier);

        // Without a title the call still carries its ids, so the refusal goes to error function
        // 22, with the reason as a quoted JSON string.
        auto reply = service.answer(call_of(R"({"cmd":"notification","options":{"body":"x"}})"));
        EXPECT_EQ(reply.function, 22u);
        EXPECT_EQ(reply.argument_json, "\"missing field `title`\"");
        EXPECT_TRUE(notifier.shown.empty());
    }

    TEST(ReplyScript, CallsOnlyTheNamedFunctionWithTheHostsJson)
    {
        // 4294967295 is the largest 32-bit unsigned id, so a signed or narrower conversion would
        // show up in the name.
        EXPECT_EQ(reply_script({ 4294967295u, "\"granted\"" }),
            R"((function(f){if(typeof f==="function")f("granted");})(window["_4294967295"]);)");
    }

    TEST(NotificationMarkup, EscapesEveryMarkupCharacter)
    {
        EXPECT_EQ(escape_notification_markup("Time for a short break!"), "Time for a short break!");
        EXPECT_EQ(escape_notification_markup("<b>&</b> \"x\" 'y'"),
            "&lt;b&gt;&amp;&lt;/b&gt; &quot;x&quot; &apos;y&apos;");
        // Text that already looks escaped is escaped again, so the user sees the literal
        // characters "&amp;".
        EXPECT_EQ(escape_notification_markup("&amp;"), "&amp;amp;");
        // Multi-byte UTF-8 must pass through unchanged.
        EXPECT_EQ(escape_notification_markup("ünïcode ⏰"), "ünïcode ⏰");
    }

} // namespace
} // namespace fokusari::core
