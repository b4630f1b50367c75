// SPDX-License-Identifier: MIT
#include "fokusari/core/sync_service.hpp"
#include "fokusari/core/sync_state_file.hpp"
#include "scripted_dav_server.hpp"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace fokusari::core;
using namespace fokusari::core::testing;

// Hands the service a transport that forwards to one scripted server the test keeps.
struct Forward final : DavTransport {
    // A reference, because the unique_ptr made in service() hands this wrapper over to the service
    // while the scripted server stays in the fixture. The test can then still read the requests
    // and set new answers after a transport is gone.
    ScriptedServer& to;
    explicit Forward(ScriptedServer& server)
        : to(server)
    {
    }
    std::expected<DavAnswer, std::string> send(const DavRequest& request) override
    {
        return to.send(request);
    }
};

// Keeps passwords in a map that tests fill and inspect directly. Its calls always succeed: a
// missing password is an empty optional inside a successful result, which is not the same as a
// store that failed.
struct MemoryCredentials final : CredentialStore {
    std::map<std::string, std::string> kept;
    // The server is part of the key, so "alice" on two servers has two entries. The newline
    // between the parts keeps pairs such as "a" + "bc" and "ab" + "c" from giving the same key.
    static std::string key(const SyncAccount& a) { return a.server + "\n" + a.user; }
    std::expected<void, std::string> save(const SyncAccount& a, const std::string& p) override
    {
        kept[key(a)] = p;
        return {};
    }
    std::expected<std::optional<std::string>, std::string> find(const SyncAccount& a) override
    {
        auto found = kept.find(key(a));
        if (found == kept.end())
            return std::nullopt;
        return found->second;
    }
    std::expected<void, std::string> forget(const SyncAccount& a) override
    {
        // Erasing a key that is not there does nothing, so forgetting an account twice succeeds
        // too.
        kept.erase(key(a));
        return {};
    }
};

// The answers to a successful connect, in the order of its lookups: "/" names the principal
// /alice/, the principal names its calendar home, also /alice/, and the home lists one calendar
// collection, /alice/tasks/, shown as "Tasks".
std::deque<DavAnswer> discovery()
{
    return {
        multistatus(
            prop("/", "<current-user-principal><href>/alice/</href></current-user-principal>")),
        multistatus(
            prop("/alice/", "<C:calendar-home-set><href>/alice/</href></C:calendar-home-set>")),
        multistatus(prop("/alice/tasks/",
            "<resourcetype><C:calendar/></resourcetype><displayname>Tasks</displayname>")),
    };
}

class SyncServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test runs that go on side by side out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path()
            / ("fokusari-sync-service-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder of the same name, and an old
        // state file in it would count as an earlier agreement.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Builds the service on the fixture's own members, so a test can set them before and check
    // them after. The transport factory counts how often it is called and notes the password it
    // was given. New ids are fixed at "new-id" and the clock at 1000. The factory captures this,
    // so the service must not outlive the fixture.
    SyncService service()
    {
        return SyncService(
            credentials,
            [this](const SyncAccount&,
                const std::string& password) -> std::expected<OpenedTransport, std::string> {
                ++opened;
                passwords.push_back(password);
                return OpenedTransport { std::make_unique<Forward>(server), "/" };
            },
            folder, [] { return std::string("new-id"); }, [] { return 1000; });
    }

    const SyncAccount account { "https://dav.example/", "alice" };
    std::filesystem::path folder;
    // The file name is derived from the account, so this finds the file the service itself writes
    // for that account in the same folder.
    std::filesystem::path state_file() const { return folder / sync_state_file_name(account); }
    ScriptedServer server;
    MemoryCredentials credentials;
    int opened = 0;
    std::vector<std::string> passwords;
};

TEST_F(SyncServiceTest, ConnectKeepsThePasswordOnlyWhenTheServerTookIt)
{
    auto sync = service();
    // The single 401 refuses the login at the first request, before any list is known.
    server.answers = { { 401, {}, "text/plain", {} } };
    auto refused = sync.answer(ConnectAccount { account, "wrong-secret" });
    ASSERT_FALSE(refused.has_value());
    // The error may be shown or logged, so it must not repeat the password that was tried.
    EXPECT_EQ(refused.error().find("wrong-secret"), std::string::npos);
    EXPECT_TRUE(credentials.kept.empty());

    // The same service is used again after the refusal, so a failed attempt must leave nothing
    // behind that blocks the next one.
    server.answers = discovery();
    auto taken = sync.answer(ConnectAccount { account, "right-secret" });
    ASSERT_TRUE(taken.has_value()) << taken.error();
    EXPECT_EQ(
        (*taken)["lists"], nlohmann::json::parse(R"([{"href":"/alice/tasks/","name":"Tasks"}])"));
    EXPECT_EQ(credentials.kept.begin()->second, "right-secret");
    // Both passwords of this test contain "secret", so searching the whole answer for that word
    // catches either of them.
    EXPECT_EQ(taken->dump().find("secret"), std::string::npos);
}

TEST_F(SyncServiceTest, WithoutAKeptPasswordNothingIsSent)
{
    auto sync = service();
    // None of these three requests carries a password, so the service has to look one up, and the
    // credential store is empty here.
    for (SyncRequest request : { SyncRequest { FindTaskLists { account } },
             SyncRequest { CreateTaskList { account, "Fokusari" } },
             SyncRequest { RunSync { account, "/alice/tasks/", {} } } }) {
        auto answer = sync.answer(request);
        ASSERT_FALSE(answer.has_value());
        EXPECT_NE(answer.error().find("Connect again"), std::string::npos);
    }
    // A count of zero shows that the request was turned down before a transport was even opened,
    // not just before something was sent.
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(SyncServiceTest, ASyncUsesTheKeptPasswordAndSavesTheAgreementForThatList)
{
    credentials.save(account, "kept-secret");
    auto sync = service();
    // The first answer is a sync report with the token v1 and no tasks. The second accepts the
    // write of t1, which the server does not have yet, and gives its etag.
    server.answers = { multistatus("<sync-token>v1</sync-token>"), { 201, {}, {}, "\"1\"" } };
    SyncTask task { "t1", "Write", 3, false, 1, 0 };
    auto answer = sync.answer(RunSync { account, "/alice/tasks/", { LocalTask { task, 900 } } });
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // One entry means that the transport was opened once for the whole sync, although two requests
    // went through it.
    EXPECT_EQ(passwords, std::vector<std::string> { "kept-secret" });
    EXPECT_EQ((*answer)["tasks"], sync_tasks_json({ task }));
    // This is the fixed clock from service(), not the 900 at which the task was changed.
    EXPECT_EQ((*answer)["syncedAt"], 1000);
    auto kept = load_sync_state(state_file());
    ASSERT_TRUE(kept.state.has_value());
    EXPECT_EQ(kept.state->collection, "/alice/tasks/");
    ASSERT_EQ(kept.state->tasks.size(), 1U);

    // Another list starts from nothing agreed: t1 is new there, written with If-None-Match.
    server.requests.clear();
    server.answers = { multistatus("<sync-token>v1</sync-token>"), { 201, {}, {}, "\"1\"" } };
    ASSERT_TRUE(sync.answer(RunSync { account, "/alice/other/", { LocalTask { task, 900 } } }));
    ASSERT_EQ(server.requests.size(), 2U);
    EXPECT_TRUE(server.requests[1].if_none_match_any);
    // Both lists belong to one account and so share one state file: the agreement on the second
    // list has replaced the first.
    EXPECT_EQ(load_sync_state(state_file()).state->collection, "/alice/other/");
}

TEST_F(SyncServiceTest, WhatWasAgreedWithOneServerIsNotTakenForAnothersList)
{
    credentials.save(account, "kept-secret");
    // The user is the same and the path below will be too. An agreement looked up by user or path
    // alone would mix up the two servers.
    SyncAccount elsewhere { "https://other.example/", "alice" };
    credentials.save(elsewhere, "other-secret");
    auto sync = service();
    SyncTask task { "t1", "Write", 3, false, 1, 0 };
    server.answers = { multistatus("<sync-token>v1</sync-token>"), { 201, {}, {}, "\"1\"" } };
    ASSERT_TRUE(sync.answer(RunSync { account, "/alice/tasks/", { LocalTask { task, 900 } } }));

    // The same path on another server: nothing agreed there, so no token is sent and the
    // task is new there (If-None-Match), not a task that server deleted.
    server.requests.clear();
    // The token differs from the first server's v1, so a v1 in the next report request could come
    // from nowhere but the other account's state.
    server.answers = { multistatus("<sync-token>w1</sync-token>"), { 201, {}, {}, "\"1\"" } };
    auto answer = sync.answer(RunSync { elsewhere, "/alice/tasks/", { LocalTask { task, 900 } } });
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["tasks"], sync_tasks_json({ task }));
    ASSERT_EQ(server.requests.size(), 2U);
    EXPECT_EQ(server.requests[0].body.find("v1"), std::string::npos);
    EXPECT_TRUE(server.requests[1].if_none_match_any);
    EXPECT_NE(sync_state_file_name(account), sync_state_file_name(elsewhere));
    // The second sync wrote a file of its own and left the first account's file in place.
    EXPECT_TRUE(std::filesystem::exists(state_file()));
    EXPECT_TRUE(std::filesystem::exists(folder / sync_state_file_name(elsewhere)));
}

TEST_F(SyncServiceTest, AFailedSyncLeavesTheAgreementAsItWas)
{
    credentials.save(account, "kept-secret");
    // Saved with a token, so that a state reset by the failed sync would differ from this one.
    SyncState before { "/alice/tasks/", {}, "token-1" };
    ASSERT_TRUE(save_sync_state(state_file(), before));
    auto sync = service();
    server.answers = { { 500, {}, "text/plain", {} } };
    auto answer = sync.answer(RunSync { account, "/alice/tasks/", {} });
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(load_sync_state(state_file()).state, before);
}

TEST_F(SyncServiceTest, StopForgetsThePasswordAndTheAgreement)
{
    credentials.save(account, "kept-secret");
    ASSERT_TRUE(save_sync_state(state_file(), SyncState { "/alice/tasks/", {}, "" }));
    auto sync = service();
    ASSERT_TRUE(sync.answer(StopSyncing { account }));
    EXPECT_TRUE(credentials.kept.empty());
    EXPECT_FALSE(std::filesystem::exists(state_file()));
    // Stopping is purely local: the password and the state file go, and the server is not told.
    EXPECT_TRUE(server.requests.empty());
}

} // namespace
