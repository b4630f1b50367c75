// SPDX-License-Identifier: MIT
#include "bridge_fakes.hpp"
#include "fokusari/core/bridge_notifications.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    using testing::RecordingNotifier;

    ModuleCall call_of(std::string_view message)
    {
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
        EXPECT_EQ(json_text(requested.argument), "\"granted\"");
        EXPECT_TRUE(notifier.shown.empty());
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
        EXPECT_EQ(reply_script({ 4294967295u, "granted" }),
            R"((function(f){if(typeof f==="function")f("granted");})(window["_4294967295"]);)");
    }

    TEST(NotificationMarkup, EscapesEveryMarkupCharacter)
    {
        EXPECT_EQ(escape_notification_markup("Time for a short break!"), "Time for a short break!");
        EXPECT_EQ(escape_notification_markup("<b>&</b> \"x\" 'y'"),
            "&lt;b&gt;&amp;&lt;/b&gt; &quot;x&quot; &apos;y&apos;");
        EXPECT_EQ(escape_notification_markup("&amp;"), "&amp;amp;");
        EXPECT_EQ(escape_notification_markup("ünïcode ⏰"), "ünïcode ⏰");
    }

} // namespace
} // namespace fokusari::core
