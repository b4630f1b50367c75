// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_json.hpp"
#include "fokusari/core/bridge_message.hpp"

#include <gtest/gtest.h>

namespace fokusari::core {
namespace {

    // Tests how JSON text sent by the page becomes a message box request or a module call, and
    // what becomes of bad input. There are three outcomes: a decoded call, a call that keeps its
    // ids but holds an error in place of its content, and no message at all. invoke builds the
    // text for a Notification call by pasting ids and message in unescaped, so a test can pass
    // malformed parts. The last test covers the rewriting of lone surrogate escapes, alone and
    // within a whole message.
    std::string invoke(std::string_view ids, std::string_view message)
    {
        return std::string(R"({"cmd":"invoke",)") + std::string(ids)
            + R"(,"module":"Notification","message":)" + std::string(message) + "}";
    }

    // These are the two ends of the 32-bit unsigned range, 4294967295 and 0, and both must be
    // accepted as ids.
    constexpr std::string_view good_ids = R"("callback":4294967295,"error":0)";

    TEST(BridgeMessage, MessageBoxCarriesTheText)
    {
        auto parsed
            = parse_bridge_message(R"({"cmd":"messageBox","text":"Please stop the timer"})");
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(std::get<MessageBoxRequest>(*parsed).text, "Please stop the timer");
    }

    TEST(BridgeMessage, NotificationCommandsDecode)
    {
        // "silent" and "data" are not checked below; they are here to show that further options,
        // even nested ones, do not spoil the call.
        auto parsed = parse_bridge_message(invoke(good_ids,
            R"({"cmd":"notification","options":{"title":"Fokusari","body":"Time for a short break!",
            "icon":"/favicon-focus-128x128.png","silent":true,"data":{"x":[1,2]}}})"));
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        const auto& call = std::get<ModuleCall>(*parsed);
        EXPECT_EQ(call.ids.callback, 4294967295u);
        EXPECT_EQ(call.ids.error, 0u);
        // There are two layers to check: parsed says that the message and its ids could be read,
        // call.call that the command inside could be decoded.
        ASSERT_TRUE(call.call.has_value()) << call.call.error();
        EXPECT_EQ(call.call->command, NotificationCommand::Show);
        EXPECT_EQ(call.call->content.title, "Fokusari");
        EXPECT_EQ(call.call->content.body, "Time for a short break!");
        EXPECT_EQ(call.call->content.icon, "/favicon-focus-128x128.png");

        // Both permission commands are sent without "options", which only the notification command
        // requires.
        for (auto [cmd, expected] : { std::pair { "isNotificationPermissionGranted",
                                          NotificationCommand::IsPermissionGranted },
                 std::pair {
                     "requestNotificationPermission", NotificationCommand::RequestPermission } }) {
            SCOPED_TRACE(cmd);
            auto other
                = parse_bridge_message(invoke(good_ids, std::string(R"({"cmd":")") + cmd + "\"}"));
            ASSERT_TRUE(other.has_value());
            ASSERT_TRUE(std::get<ModuleCall>(*other).call.has_value());
            EXPECT_EQ(std::get<ModuleCall>(*other).call->command, expected);
        }
    }

    TEST(BridgeMessage, OptionalFieldsMayBeAbsentOrNull)
    {
        // An empty title counts as present. The null body and the absent icon must both come out
        // as no value, not as an empty string.
        auto parsed = parse_bridge_message(
            invoke(good_ids, R"({"cmd":"notification","options":{"title":"","body":null}})"));
        ASSERT_TRUE(parsed.has_value());
        const auto& call = std::get<ModuleCall>(*parsed).call;
        ASSERT_TRUE(call.has_value()) << call.error();
        EXPECT_EQ(call->content.title, "");
        EXPECT_FALSE(call->content.body.has_value());
        EXPECT_FALSE(call->content.icon.has_value());
    }

    // Calls whose ids are sound but whose content is not: answered through the error function.
    TEST(BridgeMessage, UndecodableCallsKeepTheirIdsForTheRefusal)
    {
        struct Case {
            const char* message;
            const char* error;
        };
        // A null or absent title is reported as missing, but one of another type as invalid.
        // "options", "cmd" and "message" make no such difference: a wrong type there is reported
        // as missing too.
        const Case cases[] = {
            { R"({"cmd":"notification","options":{"body":"x"}})", "missing field `title`" },
            { R"({"cmd":"notification","options":{"title":null}})", "missing field `title`" },
            { R"({"cmd":"notification","options":{"title":7}})",
                "invalid `title`: expected a string" },
            { R"({"cmd":"notification","options":{"title":["a"]}})",
                "invalid `title`: expected a string" },
            { R"({"cmd":"notification","options":{"title":"t","body":{}}})",
                "invalid `body`: expected a string" },
            { R"({"cmd":"notification","options":{"title":"t","icon":1}})",
                "invalid `icon`: expected a string" },
            { R"({"cmd":"notification"})", "missing field `options`" },
            { R"({"cmd":"notification","options":"title"})", "missing field `options`" },
            { R"({"cmd":"close"})", "unknown command of module Notification" },
            { R"({"cmd":5})", "missing field `cmd`" },
            { R"([])", "missing field `message`" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            auto parsed = parse_bridge_message(invoke(R"("callback":1,"error":2)", c.message));
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            const auto& call = std::get<ModuleCall>(*parsed);
            // The error id must survive, since it names the function through which the page is
            // told of the refusal.
            EXPECT_EQ(call.ids.error, 2u);
            ASSERT_FALSE(call.call.has_value());
            EXPECT_EQ(call.call.error(), c.error);
        }

        // Written out in full because invoke fixes the module to Notification.
        auto other_module = parse_bridge_message(
            R"({"cmd":"invoke","callback":1,"error":2,"module":"Shell","message":{"cmd":"execute"}})");
        ASSERT_TRUE(other_module.has_value());
        EXPECT_EQ(std::get<ModuleCall>(*other_module).call.error(), "unknown host module");
    }

    // Messages that cannot even be refused: dropped with a reason for the log.
    TEST(BridgeMessage, HostileMessagesAreDropped)
    {
        // This message decodes well with good ids, as shown above, so where it is used below the
        // ids alone cause the refusal.
        const std::string permission = R"({"cmd":"isNotificationPermissionGranted"})";
        // The ids must be plain integers within 32 bits and differ from each other. So 4294967296,
        // one above the limit, is refused, as is 1e3, which JSON parsing makes a float although it
        // is whole, and the pair 3 and 3. In the long messageBox the text alone has the maximum
        // length, so the JSON around it takes the message over the limit. The last case is 100000
        // brackets that are never closed.
        const std::string cases[] = {
            "",
            "not json",
            R"({"cmd":"invoke")",
            "[1,2,3]",
            R"("messageBox")",
            "null",
            R"({"text":"no kind"})",
            R"({"cmd":"messageBox"})",
            R"({"cmd":"messageBox","text":42})",
            invoke(R"x("callback":"1);alert(1);//","error":2)x", permission),
            invoke(R"("callback":"1","error":2)", permission),
            invoke(R"("callback":"1);alert(1);//","error":2)", permission),
            invoke(R"("callback":1.5,"error":2)", permission),
            invoke(R"("callback":1e3,"error":2)", permission),
            invoke(R"("callback":-1,"error":2)", permission),
            invoke(R"("callback":4294967296,"error":2)", permission),
            invoke(R"("callback":18446744073709551615,"error":2)", permission),
            invoke(R"("callback":null,"error":2)", permission),
            invoke(R"("callback":true,"error":2)", permission),
            invoke(R"("error":2)", permission),
            invoke(R"("callback":3,"error":3)", permission),
            std::string(R"({"cmd":"messageBox","text":")")
                + std::string(max_bridge_message_bytes, 'x') + "\"}",
            std::string(100000, '['),
        };
        for (const auto& text : cases) {
            // Two of the cases are very long, so the trace shows only the first 80 bytes.
            SCOPED_TRACE(text.substr(0, 80));
            EXPECT_FALSE(parse_bridge_message(text).has_value());
        }
    }

} // namespace
} // namespace fokusari::core

namespace fokusari::core {
namespace {

    // JSON.stringify writes a malformed string's lone surrogate as a \u escape, which
    // the parser refuses: the message must still be read, so that it can be answered.
    TEST(BridgeMessage, LoneSurrogatesBecomeReplacementCharacters)
    {
        const std::pair<std::string_view, std::string_view> cases[] = {
            { R"("a\ud800b")", R"("a\ufffdb")" },
            { R"("\udc00")", R"("\ufffd")" },
            { R"("\ud800\ud800\udc00")", R"("\ufffd\ud800\udc00")" },
            { R"("\ud83d\ude00 kept")", R"("\ud83d\ude00 kept")" },
            // An escaped backslash followed by "ud800" is text, not an escape.
            { R"("\\ud800")", R"("\\ud800")" },
            { R"("\\\ud800")", R"("\\\ufffd")" },
            { R"("\ud800)", R"("\ufffd)" },
            { R"("\u12")", R"("\u12")" },
        };
        for (auto [text, expected] : cases) {
            SCOPED_TRACE(text);
            EXPECT_EQ(replace_lone_surrogate_escapes(text), expected);
        }

        auto parsed = parse_bridge_message(
            R"({"cmd":"invoke","callback":1,"error":2,"module":"Notification",)"
            R"("message":{"cmd":"notification","options":{"title":"x\ud800"}}})");
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        const auto& call = std::get<ModuleCall>(*parsed);
        ASSERT_TRUE(call.call.has_value()) << call.call.error();
        // EF BF BD is U+FFFD, the replacement character, in UTF-8.
        EXPECT_EQ(call.call->content.title, "x\xEF\xBF\xBD");
    }

} // namespace
} // namespace fokusari::core
