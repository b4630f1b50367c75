// SPDX-License-Identifier: MIT
#include "fokusari/core/dav_discovery.hpp"
#include "scripted_dav_server.hpp"

#include <deque>
#include <gtest/gtest.h>

namespace {

using namespace fokusari::core;
using namespace fokusari::core::testing;

// Plays scripted CalDAV answers to the discovery code and checks both its result and the requests
// it sent. Discovery goes in three steps, each starting from the path found before: the principal,
// its calendar home, and the listing of that home, from which the calendars that take tasks are
// kept. ScriptedServer records the requests and hands out its answers in order, so they must be
// queued in the order in which the code asks.
TEST(DavDiscovery, FollowsPrincipalAndHomeToTheListsThatTakeTasks)
{
    ScriptedServer server;
    // In the listing /alice/ is no calendar, a states no component set and so counts as taking
    // tasks, b names VTODO, and c has only VEVENT and is left out.
    server.answers = {
        multistatus(
            prop("/", "<current-user-principal><href>/alice/</href></current-user-principal>")),
        multistatus(
            prop("/alice/", "<C:calendar-home-set><href>/alice</href></C:calendar-home-set>")),
        multistatus(prop("/alice/", "<resourcetype><collection/></resourcetype>")
            + prop("/alice/a/",
                "<resourcetype><C:calendar/></resourcetype><displayname>Fokusari</displayname>")
            + prop("/alice/b",
                "<resourcetype><C:calendar/></resourcetype><C:supported-calendar-component-set>"
                "<C:comp name=\"VEVENT\"/><C:comp "
                "name=\"VTODO\"/></C:supported-calendar-component-set>")
            + prop("/alice/c/",
                "<resourcetype><C:calendar/></resourcetype><C:supported-calendar-component-set>"
                "<C:comp name=\"VEVENT\"/></C:supported-calendar-component-set>")),
    };
    auto home = discover_task_lists(server, "/");
    ASSERT_TRUE(home.has_value()) << home.error();
    EXPECT_EQ(home->href, "/alice/");
    // The server sent /alice/b without a closing slash and without a display name: the slash is
    // added, and the last path segment serves as the name.
    EXPECT_EQ(
        home->lists, (std::vector<TaskList> { { "/alice/a/", "Fokusari" }, { "/alice/b/", "b" } }));
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(server.requests[1].path, "/alice/");
    // Depth 1 covers the collection and its direct members, which is where the calendars are.
    EXPECT_EQ(server.requests[2].depth, 1);
}

TEST(DavDiscovery, SaysWhatWentWrong)
{
    const std::vector<std::pair<DavAnswer, std::string>> cases {
        { { 401, "", "text/html", {} }, "user name or password" },
        { { 207, "<html/>", "text/html", {} }, "Is this the address of a CalDAV server?" },
        { multistatus(prop("/", "<displayname>x</displayname>")), "calendar home" },
    };
    for (const auto& [answer, words] : cases) {
        ScriptedServer server;
        server.answers = { answer };
        auto home = discover_task_lists(server, "/");
        ASSERT_FALSE(home.has_value());
        EXPECT_NE(home.error().find(words), std::string::npos) << home.error();
    }
}

TEST(DavDiscovery, MakesATaskListUnderAFreeName)
{
    ScriptedServer server;
    // 405 means here that the first path is taken, so a second one is tried, ending in -2.
    server.answers = { { 405, "", "", {} }, { 201, "", "", {} } };
    auto list = create_task_list(server, "/alice/", "Fokusari & <co>");
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_EQ(*list, (TaskList { "/alice/fokusari-2/", "Fokusari & <co>" }));
    EXPECT_EQ(server.requests[0].method, "MKCALENDAR");
    // The name goes into an XML body, where a raw & or < would break the document; > may stay as
    // it is.
    EXPECT_NE(server.requests[0].body.find("Fokusari &amp; &lt;co>"), std::string::npos);
    EXPECT_NE(server.requests[0].body.find("<C:comp name=\"VTODO\"/>"), std::string::npos);
}

} // namespace
