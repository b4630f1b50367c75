// SPDX-License-Identifier: MIT
#include "bridge_fakes.hpp"
#include "fokusari/core/bridge_router.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace fokusari::core {
namespace {

    // Feeds raw page texts to BridgeRouter and checks both sides of each: what the recording
    // message box and notifier received, and what route gave back. That result has three forms: an
    // error for a dropped text, an empty optional for one that was accepted without a reply, and a
    // reply for the page. With a HistoryRoute attached, history answers leave through its callback
    // instead, and route gives back the empty optional. The helper's envelope uses callback 11 and
    // error 22, the numbers that the expected replies refer to.
    std::string invoke(std::string_view module, std::string_view message)
    {
        // module is placed between quotes without escaping, while message is inserted as raw JSON
        // and must be a complete value.
        return std::string(R"({"cmd":"invoke","callback":11,"error":22,"module":")")
            + std::string(module) + R"(","message":)" + std::string(message) + "}";
    }

    // Each message reaches at most one port and is answered through at most one of the
    // page's functions.
    TEST(BridgeRouter, SendsEachMessageToOnePortAndAnswersOnlyCalls)
    {
        enum class Outcome { Dropped, Unanswered, Answered };
        // The defaults let a row leave out the counts it expects to be zero. reply is compared for
        // Answered rows only.
        struct Case {
            std::string text;
            Outcome outcome;
            std::size_t boxes = 0;
            std::size_t notifications = 0;
            BridgeReply reply = {};
        };
        // The dropped invoke row has the shape of the accepted notification, but its callback and
        // error are both 1, so success and failure could not be told apart.
        const Case cases[] = {
            { R"({"cmd":"messageBox","text":"Please stop the timer"})", Outcome::Unanswered, 1 },
            { invoke("Notification", R"({"cmd":"notification","options":{"title":"Fokusari"}})"),
                Outcome::Answered, 0, 1, { 11, nullptr } },
            { invoke("Notification", R"({"cmd":"isNotificationPermissionGranted"})"),
                Outcome::Answered, 0, 0, { 11, true } },
            { invoke("Notification", R"({"cmd":"requestNotificationPermission"})"),
                Outcome::Answered, 0, 0, { 11, "granted" } },
            // Refused through the error function, with the reason as its argument.
            { invoke("Notification", R"({"cmd":"notification","options":{}})"), Outcome::Answered,
                0, 0, { 22, "missing field `title`" } },
            { invoke("Shell", R"({"cmd":"execute"})"), Outcome::Answered, 0, 0,
                { 22, "unknown host module" } },
            { invoke("Notification", R"({"cmd":"close"})"), Outcome::Answered, 0, 0,
                { 22, "unknown command of module Notification" } },
            // Nothing to answer through: dropped, and neither port is touched.
            { "not json", Outcome::Dropped },
            { R"({"cmd":"messageBox"})", Outcome::Dropped },
            { R"({"cmd":"invoke","callback":1,"error":1,"module":"Notification",)"
              R"("message":{"cmd":"notification","options":{"title":"x"}}})",
                Outcome::Dropped },
            { R"({"cmd":"alert","text":"x"})", Outcome::Dropped },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            // New ports for each row, so the counts below belong to a single message.
            testing::RecordingMessageBox box;
            testing::RecordingNotifier notifier;
            BridgeRouter router(box, notifier);

            auto routed = router.route(c.text);
            EXPECT_EQ(box.shown.size(), c.boxes);
            EXPECT_EQ(notifier.shown.size(), c.notifications);
            switch (c.outcome) {
            case Outcome::Dropped:
                // ASSERT, because error() may be read only when there is no value.
                ASSERT_FALSE(routed.has_value());
                EXPECT_FALSE(routed.error().empty());
                break;
            case Outcome::Unanswered:
                ASSERT_TRUE(routed.has_value()) << routed.error();
                // The outer value says the message was taken, the empty inner one that nothing
                // goes back to the page.
                EXPECT_FALSE(routed->has_value());
                break;
            case Outcome::Answered:
                ASSERT_TRUE(routed.has_value()) << routed.error();
                ASSERT_TRUE(routed->has_value());
                EXPECT_EQ((*routed)->function, c.reply.function);
                // Comparing serialized text checks the type along with the content: the boolean
                // true and the string "true" differ here.
                EXPECT_EQ(json_text((*routed)->argument), json_text(c.reply.argument));
                break;
            }
        }
    }

    // Tags, a percent sign and an ampersand must arrive unchanged: the router neither escapes nor
    // formats, so each port has to treat the text as plain.
    TEST(BridgeRouter, HandsThePortsThePagesTextAsItIs)
    {
        testing::RecordingMessageBox box;
        testing::RecordingNotifier notifier;
        BridgeRouter router(box, notifier);

        ASSERT_TRUE(router.route(R"({"cmd":"messageBox","text":"<b>%s</b> ⏰"})").has_value());
        ASSERT_TRUE(
            router
                .route(invoke("Notification",
                    R"({"cmd":"notification","options":{"title":"<i>t</i>","body":"a & b"}})"))
                .has_value());
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0], "<b>%s</b> ⏰");
        ASSERT_EQ(notifier.shown.size(), 1u);
        EXPECT_EQ(notifier.shown[0].summary, "<i>t</i>");
        EXPECT_EQ(notifier.shown[0].body, "a & b");
    }

} // namespace
} // namespace fokusari::core

namespace fokusari::core {
namespace {

    // A refused history call answers with an object, where the notification module sends the bare
    // reason as a string.
    nlohmann::json refusal(const char* reason)
    {
        // nlohmann::json builds an object from this list because each element is a pair that
        // starts with a string.
        return { { "refused", true }, { "reason", reason } };
    }

    // Plays a user who closes the dialog without choosing. It calls back before choose returns, so
    // the export's answer is there as soon as route comes back.
    class CancellingDialog final : public SaveDialog {
    public:
        void choose(const std::string&,
            std::function<void(std::optional<std::filesystem::path>)> chosen) override
        {
            chosen(std::nullopt);
        }
    };

    // History calls reach the history service and are delivered, never returned: an
    // export answers only after its dialog.
    TEST(BridgeRouter, DeliversHistoryAnswersThroughTheRoute)
    {
        testing::RecordingNotifier notifier;
        testing::RecordingMessageBox box;
        // SQLite's name for a database in memory: the history starts empty, which the first row
        // relies on.
        HistoryStore store(":memory:");
        CancellingDialog dialog;
        HistoryService service(store, dialog);
        // The route's callback captures this by reference, so it is declared before the router and
        // outlives it.
        std::vector<BridgeReply> delivered;
        BridgeRouter router(box, notifier, HistoryRoute { service, [&](const BridgeReply& reply) {
                                                             delivered.push_back(reply);
                                                         } });

        // A cancelled export is a success with a null path and goes through 11; a range that ends
        // before it starts and an unknown command go through 22.
        const std::pair<std::string, BridgeReply> cases[] = {
            { invoke("History", R"({"cmd":"read","from":0,"to":10})"),
                { 11,
                    nlohmann::json::parse(
                        R"({"next":null,"notice":null,"noticeId":null,"periods":[],"tasks":[]})") } },
            { invoke("History", R"({"cmd":"export"})"),
                { 11, nlohmann::json::parse(R"({"saved":null})") } },
            { invoke("History", R"({"cmd":"read","from":10,"to":0})"),
                { 22, refusal("invalid `to`: before `from`") } },
            { invoke("History", R"({"cmd":"drop table"})"),
                { 22, refusal("unknown command of module History") } },
        };
        for (const auto& [text, reply] : cases) {
            SCOPED_TRACE(text);
            // The router and its service are shared by all rows here, so the previous answer has
            // to be cleared first.
            delivered.clear();
            auto routed = router.route(text);
            ASSERT_TRUE(routed.has_value()) << routed.error();
            // A reply returned here as well would answer the same call twice.
            EXPECT_FALSE(routed->has_value());
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0].function, reply.function);
            // nlohmann::json keeps object keys sorted, so the order of members in the expected
            // text does not matter.
            EXPECT_EQ(json_text(delivered[0].argument), json_text(reply.argument));
        }
        // Checked once after the loop, as neither port is reset between rows: no history call may
        // have touched them.
        EXPECT_TRUE(box.shown.empty());
        EXPECT_TRUE(notifier.shown.empty());
    }

} // namespace
} // namespace fokusari::core
