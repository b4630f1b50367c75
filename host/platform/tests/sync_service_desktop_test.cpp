// SPDX-License-Identifier: MIT
// The sync's desktop side: passwords in a Secret Service (the tests' stand-in on a
// private bus) and the worker that runs the sync off the main loop, against Radicale.

#include "platform/secret_credentials.hpp"
#include "platform/sync_worker.hpp"
#include "test_processes.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace fokusari;
using namespace fokusari::platform::testing;

// A session bus of the test's own with the stand-in Secret Service on it; every
// libsecret call of the process goes there.
class PrivateSecretService : public ::testing::Environment {
public:
    void SetUp() override
    {
        bus = std::make_unique<Child>(std::vector<std::string> { "dbus-daemon", "--session",
                                          "--nofork", "--print-address=1" },
            G_SUBPROCESS_FLAGS_STDOUT_PIPE);
        auto address = bus->first_line();
        ASSERT_FALSE(address.empty());
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The shared connection libsecret uses would end the process when the bus goes at
        // tear-down (GDBus's exit-on-close); the test ends it itself.
        connection = platform::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        ASSERT_TRUE(connection);
        g_dbus_connection_set_exit_on_close(connection.get(), false);
        start();
    }
    void start()
    {
        service
            = std::make_unique<Child>(std::vector<std::string> { "/usr/bin/python3",
                                          FOKUSARI_SOURCE_DIR "/tests/desktop/secret_service.py" },
                G_SUBPROCESS_FLAGS_STDOUT_PIPE);
        ASSERT_EQ(service->first_line(), "ready");
    }
    void TearDown() override
    {
        service.reset();
        bus.reset();
    }
    platform::GObjectPtr<GDBusConnection> connection;
    std::unique_ptr<Child> bus;
    std::unique_ptr<Child> service;
};

PrivateSecretService* secrets = static_cast<PrivateSecretService*>(
    ::testing::AddGlobalTestEnvironment(new PrivateSecretService));

// The password kept for the account; a failing store fails the test.
std::optional<std::string> kept(const core::SyncAccount& account)
{
    auto found = platform::SecretCredentialStore().find(account);
    EXPECT_TRUE(found.has_value()) << found.error();
    return found ? *found : std::nullopt;
}

TEST(SecretStore, KeepsOnePasswordPerServerAndUser)
{
    platform::SecretCredentialStore store;
    core::SyncAccount alice { "https://one.example/", "alice" };
    core::SyncAccount alice_elsewhere { "https://two.example/", "alice" };
    core::SyncAccount bob { "https://one.example/", "bob" };

    EXPECT_EQ(kept(alice), std::optional<std::string> {});
    ASSERT_TRUE(store.save(alice, "first"));
    ASSERT_TRUE(store.save(alice_elsewhere, "second"));
    ASSERT_TRUE(store.save(alice, "first, changed")); // replaces, not added
    EXPECT_EQ(kept(alice), std::optional<std::string> { "first, changed" });
    EXPECT_EQ(kept(alice_elsewhere), std::optional<std::string> { "second" });
    EXPECT_EQ(kept(bob), std::optional<std::string> {});

    ASSERT_TRUE(store.forget(alice));
    EXPECT_EQ(kept(alice), std::optional<std::string> {});
    EXPECT_EQ(kept(alice_elsewhere), std::optional<std::string> { "second" });
    ASSERT_TRUE(store.forget(alice_elsewhere));
    ASSERT_TRUE(store.forget(bob)); // nothing kept: nothing to do
}

TEST(SecretStore, AMissingServiceIsAProblemInWords)
{
    secrets->service.reset();
    platform::SecretCredentialStore store;
    auto found = store.find({ "https://one.example/", "alice" });
    auto saved = store.save({ "https://one.example/", "alice" }, "hunter2");
    secrets->start();
    ASSERT_FALSE(found.has_value());
    EXPECT_NE(found.error().find("password store"), std::string::npos);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().find("hunter2"), std::string::npos);
}

// Runs the main loop until the worker's answer has arrived there.
core::SyncAnswer ask(platform::SyncWorker& worker, core::SyncRequest request)
{
    std::optional<core::SyncAnswer> answer;
    auto* main_context = g_main_context_default();
    worker.answer(std::move(request), [&](core::SyncAnswer a) {
        EXPECT_TRUE(g_main_context_is_owner(main_context));
        answer = std::move(a);
    });
    g_main_context_acquire(main_context);
    while (!answer)
        g_main_context_iteration(main_context, true);
    g_main_context_release(main_context);
    return std::move(*answer);
}

TEST(SyncWorker, ConnectsKeepsThePasswordAndSyncsOnItsOwnThread)
{
    Radicale radicale("radicale-secret");
    Folder data;
    platform::SyncWorker worker(data.path);
    core::SyncAccount account { radicale.url(), "alice" };
    auto state_file = data.path / core::sync_state_file_name(account);

    auto refused = ask(worker, core::ConnectAccount { account, "wrong" });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(kept(account), std::optional<std::string> {});

    ASSERT_TRUE(ask(worker, core::ConnectAccount { account, "radicale-secret" }).has_value());
    EXPECT_EQ(kept(account), std::optional<std::string> { "radicale-secret" });
    auto made = ask(worker, core::CreateTaskList { account, "Fokusari" });
    ASSERT_TRUE(made.has_value()) << made.error();
    std::string list = (*made)["list"]["href"];

    core::LocalTask task { { "t1", "Write the report", 3, false, 1, 0 }, 100 };
    auto synced = ask(worker, core::RunSync { account, list, { task } });
    ASSERT_TRUE(synced.has_value()) << synced.error();
    EXPECT_EQ((*synced)["tasks"], core::sync_tasks_json({ task.task }));
    ASSERT_TRUE(std::filesystem::exists(state_file));
    // What is kept in the data folder holds no password.
    std::ifstream in(state_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("radicale-secret"), std::string::npos);

    ASSERT_TRUE(ask(worker, core::StopSyncing { account }).has_value());
    EXPECT_EQ(kept(account), std::optional<std::string> {});
    EXPECT_FALSE(std::filesystem::exists(state_file));
    auto after = ask(worker, core::RunSync { account, list, { task } });
    ASSERT_FALSE(after.has_value());
}

} // namespace
