// SPDX-License-Identifier: MIT
#include "bridge_fakes.hpp"
#include "fokusari/core/bridge_message.hpp"
#include "fokusari/core/bridge_router.hpp"
#include "fokusari/core/sync_message.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace fokusari::core;
namespace core = fokusari::core;
using json = nlohmann::json;

// Follows a page's sync call from JSON to its reply. Decoding turns the message into one of
// several typed requests, bringing some values into range and refusing others; bridge parsing adds
// the size limits, and the router passes a good request to a runner and delivers what it answers.
// The helpers build valid messages, which the tests then spoil in one place so that a refusal has
// one cause. Much of the checking is done straight on the decoder, and only the last test involves
// the router.
json sync_call(json tasks)
{
    return { { "cmd", "sync" }, { "server", "https://dav.example/" }, { "user", "alice" },
        { "list", "/alice/tasks/" }, { "tasks", std::move(tasks) } };
}

// The numbers are all different, so two swapped fields would show up in a comparison. The name is
// JSON and not a string, which leaves its type open.
json task(std::string id, json name = "Write")
{
    return { { "id", std::move(id) }, { "name", std::move(name) }, { "estimate", 3 },
        { "completed", false }, { "credited", 2 }, { "changedAt", 1700000000 } };
}

TEST(SyncMessage, DecodesEachCommand)
{
    auto connect = decode_sync_request(json::parse(
        R"({"cmd":"connect","server":"https://dav.example/","user":"alice","password":"pw"})"));
    ASSERT_TRUE(connect.has_value()) << connect.error();
    // std::get throws if the request was decoded as another kind, so this line checks the kind as
    // well as the value.
    EXPECT_EQ(std::get<ConnectAccount>(*connect).password, "pw");
    auto create = decode_sync_request(
        json::parse(R"({"cmd":"create","server":"https://d/","user":"","name":"Fokusari"})"));
    ASSERT_TRUE(create.has_value()) << create.error();
    EXPECT_EQ(std::get<CreateTaskList>(*create).name, "Fokusari");
    EXPECT_TRUE(std::holds_alternative<StopSyncing>(
        *decode_sync_request(json::parse(R"({"cmd":"stop","server":"https://d/","user":"a"})"))));

    auto run = decode_sync_request(sync_call({ task("a"), task("b") }));
    ASSERT_TRUE(run.has_value()) << run.error();
    const auto& tasks = std::get<RunSync>(*run).tasks;
    ASSERT_EQ(tasks.size(), 2U);
    // The final 1 has no field in the message; it equals the task's index in the array. The second
    // task is checked because index 0 could not be told from a value left at zero.
    EXPECT_EQ(tasks[1].task, (SyncTask { "b", "Write", 3, false, 2, 1 }));
    EXPECT_EQ(tasks[1].changed_at_s, 1700000000);
}

TEST(SyncMessage, BringsThePagesValuesWithinTheSyncsBounds)
{
    // The tab is kept and the control character 0x01 is removed, without a space in its place.
    // Numbers out of range are moved to the nearest bound: an estimate of 0 becomes 1, credit of
    // -4 becomes 0, and 500 becomes the maximum estimate.
    auto wild = task("a", "tab\there\x01gone");
    wild["estimate"] = 0;
    wild["credited"] = -4;
    auto run = decode_sync_request(sync_call({ wild }));
    ASSERT_TRUE(run.has_value()) << run.error();
    const auto& decoded = std::get<RunSync>(*run).tasks[0].task;
    EXPECT_EQ(decoded.name, "tab\theregone");
    EXPECT_EQ(decoded.estimate, 1);
    EXPECT_EQ(decoded.credited, 0);
    wild["estimate"] = 500;
    EXPECT_EQ(std::get<RunSync>(*decode_sync_request(sync_call({ wild }))).tasks[0].task.estimate,
        max_sync_estimate);
}

TEST(SyncMessage, RefusesWhatCannotBeSyncedSafely)
{
    // Replaces one field of an otherwise valid task, so a refusal can only be due to that field.
    auto with = [](const char* key, json value) {
        auto t = task("a");
        t[key] = std::move(value);
        return sync_call({ t });
    };
    auto call = sync_call({ task("a") });
    auto with_list = [&](json list) {
        // Works on a copy; changing `call` itself would carry one case's list over into the next.
        auto c = call;
        c["list"] = std::move(list);
        return c;
    };
    // Unlike numbers out of range, these are refused outright: wrong types, missing fields, and
    // ids that are empty, repeated, too long or broken by a newline. The list must be a bare path
    // that starts and ends with "/". "/alice/tasks/?x=/" does both but carries a query, and a full
    // URL is turned down even with a valid path.
    const json refused[] = {
        json::array(),
        json { { "cmd", "format-disk" }, { "server", "https://d/" }, { "user", "a" } },
        json { { "cmd", "lists" }, { "server", "" }, { "user", "a" } },
        json { { "cmd", "lists" }, { "server", std::string(3000, 'h') }, { "user", "a" } },
        json { { "cmd", "connect" }, { "server", "https://d/" }, { "user", "a" } },
        json { { "cmd", "create" }, { "server", "https://d/" }, { "user", "a" }, { "name", "" } },
        sync_call({ task("a"), task("a") }), // one id twice
        sync_call({ task("") }),
        sync_call({ task("line\nbreak") }),
        sync_call({ task(std::string(257, 'i')) }),
        sync_call(json::object()),
        with("estimate", 2.5),
        with("completed", "yes"),
        with("changedAt", -1),
        with("name", 7),
        with_list("tasks/"),
        with_list("/alice/tasks"),
        with_list("/alice/tasks/?x=/"),
        with_list("https://other.example/alice/tasks/"),
    };
    // The dump is cut to 200 characters because some cases hold thousands.
    for (const auto& message : refused)
        EXPECT_FALSE(decode_sync_request(message).has_value()) << message.dump().substr(0, 200);
}

struct RecordingSync final : SyncRunner {
    std::vector<SyncRequest> asked;
    void answer(SyncRequest request, std::function<void(SyncAnswer)> reply) override
    {
        asked.push_back(request);
        // The reply is given before this call returns, so a test can look at the delivered answers
        // right after routing.
        reply(json { { "stopped", true } });
    }
};

std::string envelope(const json& message, const char* module = "Sync")
{
    return json {
        { "cmd", "invoke" }, { "callback", 1 }, { "error", 2 }, { "module", module },
        { "message", message }
    }.dump();
}

TEST(SyncMessage, OnlyASyncCallMayExceedTheUsualMessageSize)
{
    json many = json::array();
    // 500 names of 400 characters make 200,000 bytes before any other field is counted. The
    // assertion on the size below fails the test if the usual limit ever grows past this message,
    // which would leave the exception unproven.
    for (int i = 0; i < 500; ++i)
        many.push_back(task("task-" + std::to_string(i), std::string(400, 'n')));
    auto large = envelope(sync_call(many));
    ASSERT_GT(large.size(), max_bridge_message_bytes);
    auto parsed = parse_bridge_message(large);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    ASSERT_TRUE(std::holds_alternative<SyncModuleCall>(*parsed));
    EXPECT_EQ(std::get<RunSync>(*std::get<SyncModuleCall>(*parsed).call).tasks.size(), 500U);

    // The text alone is as long as the limit, so the JSON around it takes the message over.
    json box { { "cmd", "messageBox" }, { "text", std::string(max_bridge_message_bytes, 'x') } };
    EXPECT_FALSE(parse_bridge_message(box.dump()).has_value());
    // Being an "invoke" call is not enough to earn the larger limit: the same envelope for another
    // module is refused.
    EXPECT_FALSE(parse_bridge_message(
        envelope(json { { "cmd", "notification" }, { "options", { { "title", large } } } },
            "Notification"))
                     .has_value());
    EXPECT_FALSE(parse_bridge_message(std::string(max_sync_message_bytes + 1, ' ')).has_value());
}

TEST(SyncMessage, TheRouterAnswersThroughTheRunnerOrRefusesAtOnce)
{
    core::testing::RecordingMessageBox box;
    core::testing::RecordingNotifier notifier;
    RecordingSync sync;
    std::vector<BridgeReply> delivered;
    BridgeRouter router(box, notifier, std::nullopt, std::nullopt,
        SyncRoute { sync, [&](const BridgeReply& reply) { delivered.push_back(reply); } });

    ASSERT_TRUE(router.route(
        envelope(json { { "cmd", "stop" }, { "server", "https://d/" }, { "user", "a" } })));
    // Routing succeeds although the command lacks its server and user. The refusal goes to the
    // page as a reply with number 2 and a reason, and the runner is not asked, which is why it has
    // one request against two replies.
    ASSERT_TRUE(router.route(envelope(json { { "cmd", "stop" } })));
    ASSERT_EQ(sync.asked.size(), 1U);
    ASSERT_EQ(delivered.size(), 2U);
    EXPECT_EQ(delivered[0], (BridgeReply { 1, json { { "stopped", true } } }));
    EXPECT_EQ(delivered[1].function, 2U);
    EXPECT_TRUE(delivered[1].argument["reason"].is_string());
}

} // namespace
