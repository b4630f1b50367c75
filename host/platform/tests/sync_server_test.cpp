// SPDX-License-Identifier: MIT
// The task list sync against real servers on 127.0.0.1: Radicale (without
// authentication and with an htpasswd user), and a stand-in that answers badly on
// purpose. Each server is a child process of the test, ended when the test ends.

#include "fokusari/core/dav_discovery.hpp"
#include "fokusari/core/task_resource.hpp"
#include "fokusari/core/task_sync.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/soup_dav_transport.hpp"
#include "test_processes.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace fokusari;
using namespace std::chrono_literals;
using namespace fokusari::platform::testing;

// Drives the sync code through real SoupDavTransport connections to servers run as child
// processes, and checks both the results and the wording of errors. open() makes a transport for
// user alice. A Machine plays one computer: each successful sync() stores the new state and tasks,
// which the next sync() starts from. Tests edit a Machine's tasks and change times between rounds,
// then compare what the machines or the server hold.
std::unique_ptr<platform::SoupDavTransport> open(
    const std::string& url, const std::string& password = "secret", platform::DavLimits limits = {})
{
    auto transport = platform::SoupDavTransport::open(url, "alice", password, limits);
    EXPECT_TRUE(transport.has_value()) << transport.error();
    return transport ? std::move(*transport) : nullptr;
}

// One computer's side of the sync: the state last agreed with the server, and its own tasks. A
// test sets `state.collection` to the list's address before the first sync.
struct Machine {
    core::SyncState state;
    std::vector<core::LocalTask> tasks;

    std::expected<core::SyncResult, std::string> sync(
        core::DavTransport& transport, std::int64_t now)
    {
        auto result = core::sync_tasks(transport, state, tasks, now, [] { return "copy"; });
        // A failed sync leaves both fields as they were, so a test can check that nothing was
        // lost.
        if (result) {
            state = result->state;
            tasks.clear();
            // Each task gets this round's `now` as its change time, not the time of its last edit.
            // A test that edits a task afterwards has to set changed_at_s itself, as with 1002
            // after the round at 1001.
            for (const auto& t : result->tasks)
                tasks.push_back({ t, now });
        }
        return result;
    }
};

TEST(SyncServer, TwoMachinesShareAListOnRadicale)
{
    Radicale radicale;
    auto transport = open(radicale.url());
    ASSERT_TRUE(transport);
    auto home = core::discover_task_lists(*transport, transport->start_path());
    ASSERT_TRUE(home.has_value()) << home.error();
    EXPECT_EQ(home->href, "/alice/");
    auto list = core::create_task_list(*transport, home->href, "Fokusari");
    ASSERT_TRUE(list.has_value()) << list.error();
    // A second discovery has to find the new list and no other.
    auto again = core::discover_task_lists(*transport, transport->start_path());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->lists, (std::vector<core::TaskList> { *list }));

    Machine a, b;
    // Both machines know the list's address, but only a has the task, so b can get it from nowhere
    // but the server.
    a.state.collection = b.state.collection = list->href;
    a.tasks = { { { "11111111-1111-4111-8111-111111111111", "Read", 2, false, 0, 0 }, 100 } };
    ASSERT_TRUE(a.sync(*transport, 1000));
    ASSERT_TRUE(b.sync(*transport, 1001));
    ASSERT_EQ(b.tasks.size(), 1u);
    // Radicale keeps sync tokens: later syncs read only what changed.
    EXPECT_FALSE(b.state.sync_token.empty());
    // Both machines now change the same task without seeing each other's edit: b the name and
    // credited at 1002, a completed at 1003. b syncs first, which leaves a with an outdated etag.
    b.tasks[0].task.name = "Read again";
    b.tasks[0].task.credited = 1;
    b.tasks[0].changed_at_s = 1002;
    a.tasks[0].task.completed = true;
    a.tasks[0].changed_at_s = 1003;
    ASSERT_TRUE(b.sync(*transport, 1010));
    // The server refuses a write made against the version a still holds.
    auto stale = transport->send({ "PUT", a.state.tasks.at(0).href,
        core::TaskResource::create(a.tasks.at(0).task, 1005).encode(), "text/calendar",
        std::nullopt, a.state.tasks.at(0).etag, false });
    ASSERT_TRUE(stale.has_value());
    // 412 is Precondition Failed: b's sync replaced the resource after a had noted its etag.
    EXPECT_EQ(stale->status, 412);
    // a's sync has to merge b's edit with its own, and b's next sync fetches the outcome. The
    // merge goes field by field: "Read again" and credited 1 come from b, completed from a. Were
    // the later edit to win as a whole, a's change at 1003 would bring back the name "Read".
    ASSERT_TRUE(a.sync(*transport, 1020));
    ASSERT_TRUE(b.sync(*transport, 1030));
    for (auto* m : { &a, &b })
        EXPECT_EQ(m->tasks.at(0).task,
            (core::SyncTask {
                "11111111-1111-4111-8111-111111111111", "Read again", 2, true, 1, 0 }));
}

TEST(SyncServer, AnotherClientsTaskSurvivesAnEdit)
{
    Radicale radicale;
    auto transport = open(radicale.url());
    ASSERT_TRUE(transport);
    auto home = core::discover_task_lists(*transport, "/");
    ASSERT_TRUE(home);
    auto list = core::create_task_list(*transport, home->href, "Fokusari");
    ASSERT_TRUE(list);
    // A task as another program might write it, with a description, a yearly repeat, an alarm and
    // a private X- property beside the name. The loop at the end looks for these again after the
    // edit.
    const std::string foreign = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//curl//EN\r\n"
                                "BEGIN:VTODO\r\nUID:from-curl-1\r\nDTSTAMP:20260101T000000Z\r\n"
                                "SUMMARY:Steuererklärung 📄\r\nDESCRIPTION:All the forms\r\n"
                                "RRULE:FREQ=YEARLY\r\nX-CURL-THING:kept\r\n"
                                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Due\r\n"
                                "TRIGGER:-P1D\r\nEND:VALARM\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    auto put = transport->send({ "PUT", list->href + "curl.ics", foreign, "text/calendar",
        std::nullopt, std::nullopt, true });
    // 201 is Created, so the resource did not exist before.
    ASSERT_TRUE(put && put->status == 201);
    Machine a;
    a.state.collection = list->href;
    ASSERT_TRUE(a.sync(*transport, 1000));
    ASSERT_EQ(a.tasks.size(), 1u);
    EXPECT_EQ(a.tasks[0].task.name, "Steuererklärung 📄");
    a.tasks[0].task.estimate = 3;
    // Later than the DTSTAMP of January 2026 in the text above: 2000000000 seconds falls in May
    // 2033.
    a.tasks[0].changed_at_s = 2000000000;
    ASSERT_TRUE(a.sync(*transport, 2000000000));
    // Fetched directly and not through a sync, so the check sees the text the server really
    // stores.
    auto got = transport->send(
        { "GET", list->href + "curl.ics", {}, {}, std::nullopt, std::nullopt, false });
    ASSERT_TRUE(got && got->status == 200);
    // A resource written anew from the name and estimate alone would lose the alarm and
    // X-CURL-THING. These lines are shorter than the 75 octets at which iCalendar text is folded,
    // so a plain search finds them whole.
    for (auto line : { "SUMMARY:Steuererklärung 📄", "DESCRIPTION:All the forms",
             "RRULE:FREQ=YEARLY", "X-CURL-THING:kept", "TRIGGER:-P1D", "X-FOKUSARI-ESTIMATE:3" })
        EXPECT_NE(got->body.find(line), std::string::npos) << line << "\n" << got->body;
}

TEST(SyncServer, AWrongPasswordIsSaidInWordsAndTheRightOneGetsIn)
{
    Radicale radicale("secret");
    // The wrong password gets through open(), and is refused once discovery sends a request.
    auto wrong = open(radicale.url(), "guess");
    ASSERT_TRUE(wrong);
    auto refused = core::discover_task_lists(*wrong, "/");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The server did not accept the user name or password.");
    // The message must not repeat the password that was tried.
    EXPECT_EQ(refused.error().find("guess"), std::string::npos);
    auto right = open(radicale.url(), "secret");
    auto home = core::discover_task_lists(*right, "/");
    ASSERT_TRUE(home.has_value()) << home.error();
}

TEST(SyncServer, RefusesAServerWhoseCertificateDoesNotVerify)
{
    Child server(
        { "python3", std::string(FOKUSARI_SOURCE_DIR) + "/tests/sync/hostile_dav_server.py",
            "--tls" },
        G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    // The server writes "listening " and its port once it is up. The prefix is 10 characters long,
    // so substr(10) below leaves the port: "listening 8443" gives "8443".
    auto line = server.first_line();
    ASSERT_TRUE(line.starts_with("listening ")) << line;
    auto transport = open("https://127.0.0.1:" + line.substr(10) + "/");
    ASSERT_TRUE(transport);
    // The address itself is acceptable, so the certificate first matters here, when discovery
    // connects.
    auto home = core::discover_task_lists(*transport, "/");
    ASSERT_FALSE(home.has_value());
    EXPECT_NE(home.error().find("certificate could not be verified"), std::string::npos)
        << home.error();
}

TEST(SyncServer, RefusesUnsafeAddresses)
{
    // In order: plain http to another machine, a scheme other than http(s), a user and password
    // inside the address, and text that is no URL.
    for (auto url : { "http://example.org/dav/", "ftp://127.0.0.1/",
             "https://alice:pw@example.org/", "not an address" }) {
        auto transport = platform::SoupDavTransport::open(url, "alice", "pw");
        ASSERT_FALSE(transport.has_value()) << url;
        // The third address contains "pw" too, so a message that quoted the whole address would
        // fail here as well.
        EXPECT_EQ(transport.error().find("pw"), std::string::npos);
    }
    EXPECT_TRUE(platform::SoupDavTransport::open("https://example.org/dav/", "a", "b"));
    // The IPv6 loopback counts as this machine, so plain http is accepted.
    EXPECT_TRUE(platform::SoupDavTransport::open("http://[::1]:5232/", "a", "b"));
}

TEST(SyncServer, HostileAnswersEachGiveAClearMessageAndChangeNothing)
{
    Child server(
        { "python3", std::string(FOKUSARI_SOURCE_DIR) + "/tests/sync/hostile_dav_server.py" },
        G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    auto line = server.first_line();
    ASSERT_TRUE(line.starts_with("listening ")) << line;
    auto base = "http://127.0.0.1:" + line.substr(10) + "/";
    const std::vector<std::pair<std::string, std::string>> cases {
        { "malformed", "could not be read" },
        { "huge", "too large" },
        { "redirect", "another address" },
        { "unauthorized", "user name or password" },
        { "forbidden", "does not allow" },
        { "error", "error 500" },
        { "wrongtype", "content type \"text/html\"" },
        { "slow", "did not answer in time" },
    };
    // With the defaults of 60 and 20 seconds the slow case would hold up the test; these limits
    // end it within about 3 seconds.
    platform::DavLimits limits;
    limits.deadline = 3s;
    limits.idle_timeout_seconds = 2;
    for (const auto& [path, words] : cases) {
        auto transport = open(base + path + "/", "secret", limits);
        ASSERT_TRUE(transport);
        Machine a;
        // Set by hand instead of through discovery, so the bad answer meets the sync itself.
        a.state.collection = "/" + path + "/";
        a.tasks = { { { "t1", "Read", 2, false, 0, 0 }, 100 } };
        auto before = a.tasks[0].task;
        auto result = a.sync(*transport, 1000);
        ASSERT_FALSE(result.has_value()) << path;
        EXPECT_NE(result.error().find(words), std::string::npos) << path << ": " << result.error();
        // The task has not reached the server, so it must still be here unchanged for a later sync
        // to send, and the state must not list it as agreed.
        EXPECT_EQ(a.tasks.at(0).task, before);
        EXPECT_TRUE(a.state.tasks.empty());
    }
}

} // namespace
