// SPDX-License-Identifier: MIT
#include "fokusari/core/task_sync.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace fokusari::core;

// A CalDAV collection in memory: answers the requests a sync sends, honouring the
// conditions of each write as a server must, with sync tokens (RFC 6578) or without.
class FakeServer final : public DavTransport {
public:
    struct Resource {
        std::string etag;
        std::string body;
    };
    // Keyed by href and kept in order, so reports list the tasks by path.
    std::map<std::string, Resource> resources;
    std::vector<DavRequest> requests;
    // Runs before the normal handling. An empty optional lets the request through, a value
    // replaces the answer, and an error inside it plays a connection that failed.
    std::function<std::optional<std::expected<DavAnswer, std::string>>(const DavRequest&)>
        intercept;
    // One counter serves as etag, change number and sync token. It holds the next number to give
    // out, so a token made from it covers all the changes numbered below it.
    int next_etag = 1;
    bool sync_tokens = true;
    std::map<std::string, int> changed_at; // href → change number, deletions included

    std::expected<DavAnswer, std::string> send(const DavRequest& request) override
    {
        // Logged before the hook runs, so requests that the hook answers are counted as well.
        requests.push_back(request);
        if (intercept)
            if (auto answer = intercept(request))
                return *answer;
        if (request.method == "REPORT")
            return report(request.body);
        auto found = resources.find(request.path);
        if (request.method == "GET") {
            if (found == resources.end())
                return DavAnswer { 404, {}, "text/plain", {} };
            return DavAnswer { 200, found->second.body, "text/calendar", found->second.etag };
        }
        // A write that names an etag also fails when the resource is gone, so an edit cannot
        // silently bring back a task that was deleted in between.
        if (request.if_match
            && (found == resources.end() || found->second.etag != *request.if_match))
            return DavAnswer { 412, {}, "text/plain", {} };
        if (request.if_none_match_any && found != resources.end())
            return DavAnswer { 412, {}, "text/plain", {} };
        if (request.method == "DELETE") {
            resources.erase(request.path);
            // The deletion gets a change number too. Without it, a report to a machine holding an
            // older token could not mention that the task is gone.
            changed_at[request.path] = next_etag++;
            return DavAnswer { 204, {}, {}, {} };
        }
        auto etag = put(request.path, request.body);
        return DavAnswer { 201, {}, {}, etag };
    }

    // Answers a sync-collection report with the changes since its token, and other reports with
    // the whole list. Example: two puts take the numbers 1 and 2, so the token is v3. The next
    // change gets number 3 and is reported for v3, while 1 and 2 are left out.
    DavAnswer report(const std::string& body)
    {
        int since = 0;
        std::string xml = R"(<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)";
        if (body.find("sync-collection") != std::string::npos) {
            // Plays a server without sync tokens: the refusal makes the client ask for the whole
            // list instead.
            if (!sync_tokens)
                return { 403, {}, "text/plain", {} };
            // 14 is the length of "<D:sync-token>". When the element is empty, as in a first sync,
            // the token is empty and since stays 0, which selects everything.
            auto start = body.find("<D:sync-token>") + 14;
            auto token = body.substr(start, body.find('<', start) - start);
            if (!token.empty()) {
                // A token this server cannot have given out, because of its form or because its
                // number lies ahead of the counter, is refused.
                if (!token.starts_with("v") || std::stoi(token.substr(1)) > next_etag)
                    return { 403, {}, "text/plain", {} };
                since = std::stoi(token.substr(1));
            }
            xml += "<sync-token>v" + std::to_string(next_etag) + "</sync-token>";
            for (const auto& [href, number] : changed_at)
                if (number >= since && !resources.contains(href))
                    xml += "<response><href>" + href
                        + "</href><status>HTTP/1.1 404 Not Found</status></response>";
        }
        // The CDATA section carries the calendar text as it is, so its characters need no XML
        // escaping.
        for (const auto& [href, r] : resources)
            if (since == 0 || changed_at[href] >= since)
                xml += "<response><href>" + href + "</href><propstat><prop><getetag>" + r.etag
                    + "</getetag><C:calendar-data><![CDATA[" + r.body
                    + "]]></C:calendar-data></prop><status>HTTP/1.1 200 "
                      "OK</status></propstat></response>";
        return { 207, xml + "</multistatus>", "application/xml; charset=utf-8", {} };
    }

    // Stores a body and returns its new etag. Tests also call it directly to play another app that
    // writes to the collection.
    std::string put(const std::string& href, const std::string& body)
    {
        // Must come before the counter moves on, so that the change number equals the one in the
        // etag: the first put gives 1 to both and leaves 2 as the next.
        changed_at[href] = next_etag;
        auto etag = "\"" + std::to_string(next_etag++) + "\"";
        resources[href] = { etag, body };
        return etag;
    }

    // Counts since the log was last cleared, refused writes included.
    int count(const std::string& method) const
    {
        return static_cast<int>(std::ranges::count(requests, method, &DavRequest::method));
    }
};

// One machine: its tasks, their change times and what it last agreed on with the server.
struct Machine {
    // A collection with no tasks and no token: this machine has agreed on nothing yet.
    SyncState state { "/alice/tasks/", {} };
    std::vector<LocalTask> tasks;
    int drawn = 0;

    // Runs one sync as the app would. On success the machine takes over the returned state and
    // tasks together; on failure it keeps both as they were, so the next attempt starts from the
    // last real agreement.
    std::expected<SyncResult, std::string> sync(FakeServer& server, std::int64_t now)
    {
        // Gives a new id when one is needed. The counter makes the ids predictable, with "copy-1"
        // as the first.
        auto result = sync_tasks(
            server, state, tasks, now, [this] { return "copy-" + std::to_string(++drawn); });
        if (result) {
            state = result->state;
            tasks.clear();
            // The tasks all get the time of this sync as their change time. A test that edits one
            // afterwards therefore sets changed_at_s itself when the time matters.
            for (const auto& t : result->tasks)
                tasks.push_back({ t, now });
        }
        return result;
    }
    // Gives access for editing in place. A task with this id must exist, and the reference must
    // not be kept across a sync, which refills the list.
    LocalTask& task(const std::string& id)
    {
        return *std::ranges::find(tasks, id, [](const LocalTask& t) { return t.task.id; });
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& t : tasks)
            out.push_back(t.task.name);
        return out;
    }
};

// Fixes the remaining fields: an estimate of 2, not completed, no credit, order 0.
SyncTask task(const std::string& id, const std::string& name)
{
    return { id, name, 2, false, 0, 0 };
}

// The same story for both kinds of server. It returns nothing because the ASSERT macros leave a
// function with a plain return.
void every_edit_travels(bool tokens)
{
    FakeServer server;
    server.sync_tokens = tokens;
    Machine a, b;
    a.tasks = { { task("t1", "Read"), 100 }, { task("t2", "Write"), 100 } };
    ASSERT_TRUE(a.sync(server, 1000));
    EXPECT_EQ(server.resources.size(), 2u);
    EXPECT_EQ(server.count("PUT"), 2);
    ASSERT_TRUE(b.sync(server, 1001));
    EXPECT_EQ(b.names(), (std::vector<std::string> { "Read", "Write" }));

    // Renamed, re-estimated, completed and credited on one; deleted on the other.
    a.task("t1").task.name = "Read again";
    a.task("t1").task.estimate = 4;
    a.task("t1").task.completed = true;
    a.task("t1").task.credited = 1;
    a.task("t1").changed_at_s = 1100;
    // The second task is t2, as the names checked above show.
    b.tasks.erase(b.tasks.begin() + 1);
    // Three syncs are needed: b deletes t2 on the server, a learns of that and sends its edit of
    // t1, and b then fetches the edit.
    ASSERT_TRUE(b.sync(server, 1200));
    ASSERT_TRUE(a.sync(server, 1300));
    ASSERT_TRUE(b.sync(server, 1400));
    for (auto* machine : { &a, &b }) {
        ASSERT_EQ(machine->tasks.size(), 1u);
        EXPECT_EQ(machine->tasks[0].task, (SyncTask { "t1", "Read again", 4, true, 1, 0 }));
    }
    EXPECT_EQ(server.resources.size(), 1u);

    // Nothing changed: the server is read once (without tokens: a refused sync-collection
    // report, then the whole list), never written.
    server.requests.clear();
    ASSERT_TRUE(a.sync(server, 1500));
    EXPECT_EQ(server.requests.size(), tokens ? 1u : 2u);
    // A server without tokens leaves the state's token empty, so the next sync has to compare the
    // whole list again.
    EXPECT_EQ(a.state.sync_token.empty(), !tokens);
}

TEST(TaskSync, EveryEditTravelsBetweenTwoMachines)
{
    for (bool tokens : { true, false }) {
        // Puts the kind of server into failure messages, as the checks in the shared function look
        // alike for both.
        SCOPED_TRACE(tokens ? "with sync tokens" : "without sync tokens");
        every_edit_travels(tokens);
    }
}

TEST(TaskSync, OfTwoEditsOfOneFieldTheLaterEditWinsWhicheverMachineSyncsFirst)
{
    FakeServer server;
    Machine a, b;
    a.tasks = { { task("t1", "Read"), 100 } };
    ASSERT_TRUE(a.sync(server, 1000));
    ASSERT_TRUE(b.sync(server, 1000));
    a.task("t1").task.name = "Read first";
    a.task("t1").changed_at_s = 1100;
    b.task("t1").task.name = "Read later";
    b.task("t1").changed_at_s = 1200;
    // a syncs after b's edit was made, but before b syncs.
    ASSERT_TRUE(a.sync(server, 1300));
    // The server holds the edit a made at 1100, and b's own is from 1200, so b's wins. If the
    // server's copy were dated by a's sync at 1300, the earlier edit would win instead.
    ASSERT_TRUE(b.sync(server, 1400));
    ASSERT_TRUE(a.sync(server, 1500));
    EXPECT_EQ(a.names(), std::vector<std::string> { "Read later" });
    EXPECT_EQ(b.names(), std::vector<std::string> { "Read later" });
}

TEST(TaskSync, ATaskFromAnotherAppArrivesAndKeepsWhatWeDoNotUse)
{
    FakeServer server;
    // The file name x.ics has nothing to do with the UID, so the task must be written back to the
    // href it came from and not to one built from its id.
    server.put("/alice/tasks/x.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:x@other\r\nSUMMARY:Tax\r\n"
        "DESCRIPTION:Forms\r\nRRULE:FREQ=YEARLY\r\nX-OTHER:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    Machine a;
    ASSERT_TRUE(a.sync(server, 1000));
    ASSERT_EQ(a.tasks.size(), 1u);
    // The text has no estimate of ours, so the lowest value, 1, is used.
    EXPECT_EQ(a.tasks[0].task, (SyncTask { "x@other", "Tax", 1, false, 0, 0 }));
    a.tasks[0].task.name = "Taxes";
    ASSERT_TRUE(a.sync(server, 1100));
    const auto& body = server.resources.at("/alice/tasks/x.ics").body;
    for (auto line : { "SUMMARY:Taxes", "DESCRIPTION:Forms", "RRULE:FREQ=YEARLY", "X-OTHER:1" })
        EXPECT_NE(body.find(line), std::string::npos) << line;
}

TEST(TaskSync, AWriteThatLostARaceIsMergedAndWrittenAgain)
{
    FakeServer server;
    Machine a, b;
    a.tasks = { { task("t1", "Read"), 100 } };
    ASSERT_TRUE(a.sync(server, 1000));
    ASSERT_TRUE(b.sync(server, 1000));
    // b re-estimates; a renames, and b's write lands between a's read and a's write.
    b.task("t1").task.estimate = 7;
    a.task("t1").task.name = "Read twice";
    a.task("t1").changed_at_s = 1050;
    server.intercept
        = [&](const DavRequest& request) -> std::optional<std::expected<DavAnswer, std::string>> {
        if (request.method == "PUT") {
            server.intercept = nullptr;
            EXPECT_TRUE(b.sync(server, 1100));
        }
        return std::nullopt;
    };
    // b's whole sync takes place just before the server handles a's PUT. That PUT still names the
    // older etag and gets a 412, so a must read again and merge: the name comes from a, the
    // estimate 7 from b.
    ASSERT_TRUE(a.sync(server, 1200));
    EXPECT_EQ(a.tasks.at(0).task, (SyncTask { "t1", "Read twice", 7, false, 0, 0 }));
    ASSERT_TRUE(b.sync(server, 1300));
    EXPECT_EQ(b.tasks.at(0).task, a.tasks.at(0).task);
    // a read the task before writing (the sync report sends only what changed), b wrote,
    // a's write was refused, a read b's version and wrote the merge.
    EXPECT_EQ(server.count("GET"), 2);
    EXPECT_EQ(server.count("PUT"), 4); // with the first one that made the task
}

TEST(TaskSync, TwoVersionsWithoutACommonPastAreBothKept)
{
    FakeServer server;
    Machine a, b;
    a.tasks = { { task("t1", "Read"), 100 } };
    ASSERT_TRUE(a.sync(server, 1000));
    // b had the same task (say, its list was linked again) but renamed it meanwhile.
    b.tasks = { { task("t1", "Read slowly"), 900 } };
    // b's state is empty, so there is no base to show which name is newer, and the later time 900
    // does not settle it.
    ASSERT_TRUE(b.sync(server, 1100));
    EXPECT_EQ(b.names(), (std::vector<std::string> { "Read", "Read slowly" }));
    // The server's version keeps the id t1. The local one moves to a freshly drawn id, and it is
    // uploaded as the second resource counted below.
    EXPECT_EQ(b.tasks[1].task.id, "copy-1");
    EXPECT_EQ(server.resources.size(), 2u);
}

TEST(TaskSync, AFailedSyncChangesNothingAndASecondOneSettles)
{
    struct Case {
        const char* name;
        std::expected<DavAnswer, std::string> answer;
        // A part of the message the user should get. Matching a fragment leaves the rest of the
        // wording free.
        std::string message;
    };
    // The last three fail without an error status: well-formed XML under the wrong content type,
    // broken XML under a right one, and no answer at all.
    const std::vector<Case> cases {
        { "401", DavAnswer { 401, "", "text/html", {} }, "user name or password" },
        { "403", DavAnswer { 403, "", "text/html", {} }, "does not allow" },
        { "500", DavAnswer { 500, "", "text/html", {} }, "error 500" },
        { "wrong type", DavAnswer { 207, "<multistatus xmlns=\"DAV:\"/>", "text/html", {} },
            "content type \"text/html\"" },
        { "malformed", DavAnswer { 207, "<multistatus xmlns=\"DAV:\"><resp", "text/xml", {} },
            "could not be read" },
        { "no answer", std::unexpected(std::string("The server did not answer in time.")),
            "did not answer in time" },
    };
    for (const auto& c : cases) {
        FakeServer server;
        // Gives the same failure to each request, so the sync cannot get past its first one.
        server.intercept = [&](const DavRequest&) { return std::optional(c.answer); };
        Machine a;
        a.tasks = { { task("t1", "Read"), 100 } };
        auto result = a.sync(server, 1000);
        ASSERT_FALSE(result) << c.name;
        EXPECT_NE(result.error().find(c.message), std::string::npos) << result.error();
        EXPECT_EQ(a.names(), (std::vector<std::string> { "Read" })) << c.name;
        EXPECT_TRUE(server.resources.empty());
    }

    // A write fails half-way: the next sync finds what did land and adds nothing twice.
    FakeServer server;
    Machine a;
    a.tasks = { { task("t1", "Read"), 100 }, { task("t2", "Write"), 100 } };
    int puts = 0;
    server.intercept
        = [&](const DavRequest& request) -> std::optional<std::expected<DavAnswer, std::string>> {
        // The first PUT goes through and the second is refused, so one task has landed on the
        // server when the sync fails.
        if (request.method == "PUT" && ++puts == 2)
            return DavAnswer { 503, {}, {}, {} };
        return std::nullopt;
    };
    ASSERT_FALSE(a.sync(server, 1000));
    // Even the task that did land is missing here, because a failed sync hands back no state.
    EXPECT_TRUE(a.state.tasks.empty());
    server.intercept = nullptr;
    // That task now exists on both sides without a common past. Its content is the same, so it is
    // joined into one task instead of being kept twice, and just the other one is still to be
    // written.
    ASSERT_TRUE(a.sync(server, 1100));
    EXPECT_EQ(a.names(), (std::vector<std::string> { "Read", "Write" }));
    EXPECT_EQ(server.resources.size(), 2u);
}

TEST(TaskSync, StateFileReadsBackAndRefusesDamage)
{
    // Letters beyond ASCII, a negative order and the quotes inside the etag all have to survive
    // the way through JSON text.
    SyncState state { "/c/", { { { "t1", "Ünï", 3, true, 2, -5 }, "/c/t1.ics", "\"e\"" } } };
    auto text = sync_state_json(state).dump();
    EXPECT_EQ(sync_state_from_json(nlohmann::json::parse(text)), state);
    // An array instead of an object, no tasks, an empty id, an estimate of 21 where 20 is the
    // most, and a number where completed must be true or false.
    for (const auto& bad :
        { R"([])", R"({"collection":"/c/"})",
            R"({"collection":"/c/","tasks":[{"id":"","name":"","estimate":1,"completed":false,"credited":0,"order":0,"href":"/h","etag":""}]})",
            R"({"collection":"/c/","tasks":[{"id":"a","name":"","estimate":21,"completed":false,"credited":0,"order":0,"href":"/h","etag":""}]})",
            R"({"collection":"/c/","tasks":[{"id":"a","name":"","estimate":1,"completed":0,"credited":0,"order":0,"href":"/h","etag":""}]})" })
        EXPECT_FALSE(sync_state_from_json(nlohmann::json::parse(bad))) << bad;
}

} // namespace
