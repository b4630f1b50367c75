// SPDX-License-Identifier: MIT
#include "fokusari/core/dav_multistatus.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace fokusari::core;

// Gives XML texts to decode_multistatus and checks the values it takes out of them, from discovery
// answers to sync reports. Elements are matched by namespace, whatever their prefix, and a
// property counts only if its propstat reports success. The decoding can fail as a whole, as for a
// foreign document or one with too many responses, or it can succeed and leave a single value out,
// which then shows as an empty optional.
TEST(DavMultistatus, ReadsDiscoveryAnswers)
{
    auto principal = decode_multistatus(R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <response><href>/</href>
    <propstat><prop><current-user-principal><href> /alice/ </href></current-user-principal></prop>
      <status>HTTP/1.1 200 OK</status></propstat>
  </response>
</multistatus>)");
    ASSERT_TRUE(principal.has_value()) << principal.error();
    ASSERT_EQ(principal->responses.size(), 1u);
    // The server put spaces around the path; they are trimmed, as they would otherwise end up in
    // the next request.
    EXPECT_EQ(principal->responses[0].principal_href, "/alice/");

    // The same vocabulary under other prefixes, with the CalDAV namespace declared on the inner
    // element itself, so a match on the literal tag names would find nothing.
    auto home
        = decode_multistatus(R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/alice/</d:href>
<d:propstat><d:prop><cal:calendar-home-set xmlns:cal="urn:ietf:params:xml:ns:caldav"><d:href>/alice/</d:href></cal:calendar-home-set></d:prop>
<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>)");
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(home->responses.at(0).calendar_home_href, "/alice/");
}

TEST(DavMultistatus, TellsWhichCalendarsTakeTasks)
{
    auto answer
        = decode_multistatus(R"(<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <response><href>/alice/</href><propstat><prop><resourcetype><collection/></resourcetype></prop><status>HTTP/1.1 200 OK</status></propstat></response>
  <response><href>/alice/tasks/</href><propstat><prop>
    <resourcetype><collection/><C:calendar/></resourcetype><displayname>Fokusari</displayname>
    <C:supported-calendar-component-set><C:comp name="VTODO"/></C:supported-calendar-component-set>
    <sync-token>http://radicale.org/ns/sync/abc</sync-token>
  </prop><status>HTTP/1.1 200 OK</status></propstat></response>
  <response><href>/alice/events/</href><propstat><prop>
    <resourcetype><collection/><C:calendar/></resourcetype><displayname>Events</displayname>
    <C:supported-calendar-component-set><C:comp name="VEVENT"/></C:supported-calendar-component-set>
  </prop><status>HTTP/1.1 200 OK</status></propstat></response>
  <response><href>/alice/any/</href><propstat><prop><resourcetype><C:calendar/></resourcetype></prop><status>HTTP/1.1 200 OK</status></propstat>
    <propstat><prop><C:supported-calendar-component-set/><displayname>ignored</displayname></prop><status>HTTP/1.1 404 Not Found</status></propstat></response>
</multistatus>)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    std::vector<bool> takes;
    for (const auto& r : answer->responses)
        takes.push_back(r.takes_tasks());
    // In order: a plain collection, a calendar that lists VTODO, one that lists only VEVENT, and
    // one whose component set came back as 404. The last takes tasks because a set that is not
    // stated restricts nothing.
    EXPECT_EQ(takes, (std::vector<bool> { false, true, false, true }));
    EXPECT_EQ(answer->responses[1].display_name, "Fokusari");
    EXPECT_EQ(answer->responses[1].sync_token, "http://radicale.org/ns/sync/abc");
    // The text "ignored" was sent in a propstat with status 404, so it is no value of this
    // calendar.
    EXPECT_EQ(answer->responses[3].display_name, std::nullopt);
}

TEST(DavMultistatus, ReadsTasksAndDeletionsOfASyncReport)
{
    auto answer
        = decode_multistatus(R"(<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
<response><href>/alice/tasks/a.ics</href><propstat><prop><getetag>"e1"</getetag>
<C:calendar-data>BEGIN:VCALENDAR&#13;
END:VCALENDAR&#13;
</C:calendar-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>
<response><href>/alice/tasks/b.ics</href><status>HTTP/1.1 404 Not Found</status></response>
<response><status>HTTP/1.1 200 OK</status></response>
<sync-token>tok-2</sync-token>
</multistatus>)");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // Three responses were sent; the third has no href, so there is no resource it could belong
    // to, and it is left out.
    ASSERT_EQ(answer->responses.size(), 2u);
    // The quotes are part of an HTTP entity tag and must survive the decoding.
    EXPECT_EQ(answer->responses[0].etag, "\"e1\"");
    EXPECT_EQ(answer->responses[0].status, 200);
    // XML parsers turn a raw CR LF into a single LF. The character reference &#13; escapes that
    // rule, so each line ends in CR LF again as iCalendar demands.
    EXPECT_EQ(answer->responses[0].calendar_data, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    // Here the status stands directly in the response, without a propstat; in a sync report a 404
    // in that place marks a removed resource.
    EXPECT_EQ(answer->responses[1].status, 404);
    EXPECT_EQ(answer->responses[1].etag, std::nullopt);
    // This token stands beside the responses and belongs to the whole report, unlike the one read
    // from a single calendar's properties above.
    EXPECT_EQ(answer->sync_token, "tok-2");
}

TEST(DavMultistatus, RefusesHostileOrForeignAnswers)
{
    std::string many = R"(<multistatus xmlns="DAV:">)";
    // The <= makes one response more than the bound allows.
    for (std::size_t i = 0; i <= max_multistatus_responses; ++i)
        many += "<response><href>/x</href></response>";
    many += "</multistatus>";
    // The second string only labels a failure. The entity row would expand to just 40 letters,
    // four times ten, so its size cannot be the reason for the refusal.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "", "empty" },
        { "<multistatus xmlns=\"DAV:\"><response>", "cut off" },
        { "<html><body>Login</body></html>", "another document" },
        { "<multistatus><response/></multistatus>", "no DAV namespace" },
        { R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><multistatus xmlns="DAV:">&b;</multistatus>)",
            "entities" },
        { R"(<!DOCTYPE m SYSTEM "file:///etc/passwd"><multistatus xmlns="DAV:"/>)",
            "an outside DTD" },
        { std::string(max_multistatus_bytes + 1, ' '), "more than the bound" },
        { many, "too many responses" },
    };
    for (const auto& [xml, name] : cases)
        EXPECT_FALSE(decode_multistatus(xml).has_value()) << name;

    // Over-long values are dropped, not cut: a cut ETag or data would be wrong.
    auto big = decode_multistatus(
        R"(<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><response><href>/a</href><propstat><prop><C:calendar-data>)"
        + std::string(1024 * 1024 + 1, 'x') + "</C:calendar-data><getetag>" + std::string(5000, 'e')
        + "</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>");
    // One value that is too long does not fail the whole answer: the response stays, without that
    // value. The data is 1048577 characters long, one more than 1 MiB.
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->responses[0].calendar_data, std::nullopt);
    // Dropped data and data the server never sent both leave calendar_data empty; this flag tells
    // them apart.
    EXPECT_TRUE(big->responses[0].calendar_data_too_large);
    EXPECT_EQ(big->responses[0].etag, std::nullopt);
}

} // namespace
