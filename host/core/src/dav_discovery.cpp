// SPDX-License-Identifier: MIT
#include "fokusari/core/dav_discovery.hpp"

#include "fokusari/core/dav_multistatus.hpp"
#include "fokusari/core/host_text.hpp"

namespace fokusari::core {

namespace {

    // Finds the task lists of a CalDAV account and makes new ones. Discovery goes from the start
    // path to the calendar home, by way of the principal when the first answer names no home, and
    // then reads the collections in that home. Its requests go through `propfind`, which turns a
    // bad answer into an error text; making a list sends its own request and judges the status
    // itself. The first failing request ends discovery.
    constexpr const char* xml_type = "application/xml; charset=utf-8";

    constexpr const char* principal_query = R"(<?xml version="1.0" encoding="utf-8"?>
<D:propfind xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:prop><D:current-user-principal/><C:calendar-home-set/></D:prop>
</D:propfind>
)";

    constexpr const char* lists_query = R"(<?xml version="1.0" encoding="utf-8"?>
<D:propfind xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:prop><D:resourcetype/><D:displayname/><C:supported-calendar-component-set/></D:prop>
</D:propfind>
)";

    // Checks the answer from the outside in: transport, status 207, media type, then the XML
    // itself. The media type is tested before decoding so that, say, an HTML login page gets a
    // hint about the address rather than a parser's complaint.
    std::expected<Multistatus, std::string> propfind(
        DavTransport& transport, const std::string& path, int depth, const char* body)
    {
        auto answer
            = transport.send({ "PROPFIND", path, body, xml_type, depth, std::nullopt, false });
        if (!answer)
            return std::unexpected(answer.error());
        if (answer->status != 207)
            return std::unexpected(dav_status_problem(answer->status));
        // Cuts off parameters: `text/xml; charset=utf-8` is compared as `text/xml`. Without a
        // semicolon `find` gives `npos` and the whole value stays.
        auto type = answer->content_type.substr(0, answer->content_type.find(';'));
        if (type != "application/xml" && type != "text/xml")
            return std::unexpected(tr("The server's answer is not of the expected kind. Is this "
                                      "the address of a CalDAV server?"));
        auto decoded = decode_multistatus(answer->body);
        if (!decoded)
            return std::unexpected(tr("The server's answer could not be read ({reason}).",
                { { "reason", decoded.error() } }));
        return decoded;
    }

    // An empty path becomes `/`. Hrefs of collections need the slash both for appending names and
    // for `last_part`.
    std::string with_slash(std::string path)
    {
        if (path.empty() || path.back() != '/')
            path += '/';
        return path;
    }

    // Expects a trailing slash, as `with_slash` leaves it, because the last character is dropped
    // unseen: `/cal/work/` becomes `/cal/work` and then `work`. If no slash is left, `npos + 1`
    // wraps to 0 and the whole text is kept.
    std::string last_part(const std::string& href)
    {
        auto trimmed = href.substr(0, href.size() - 1);
        return trimmed.substr(trimmed.rfind('/') + 1);
    }

} // namespace

std::expected<TaskListHome, std::string> discover_task_lists(
    DavTransport& transport, const std::string& start_path)
{
    // Depth 0 asks about the resource itself, not its members.
    auto first = propfind(transport, start_path, 0, principal_query);
    if (!first)
        return std::unexpected(first.error());
    std::optional<std::string> home;
    std::optional<std::string> principal;
    // If several responses name an href, the last one wins.
    for (const auto& r : first->responses) {
        if (r.calendar_home_href)
            home = r.calendar_home_href;
        if (r.principal_href)
            principal = r.principal_href;
    }
    // One step further at most: a principal named in the second answer is not followed.
    if (!home && principal) {
        auto second = propfind(transport, *principal, 0, principal_query);
        if (!second)
            return std::unexpected(second.error());
        for (const auto& r : second->responses)
            if (r.calendar_home_href)
                home = r.calendar_home_href;
    }
    if (!home)
        return std::unexpected(tr(
            "The server does not name a calendar home for this account. Is this a CalDAV server?"));
    TaskListHome result { with_slash(*home), {} };
    // Depth 1 covers the home and its direct members. The home may thus be among the responses;
    // `takes_tasks` drops it unless it is a calendar itself.
    auto lists = propfind(transport, result.href, 1, lists_query);
    if (!lists)
        return std::unexpected(lists.error());
    for (const auto& r : lists->responses) {
        if (!r.takes_tasks())
            continue;
        auto href = with_slash(r.href);
        // A missing and an empty display name both fall back to the last part of the path.
        auto name = r.display_name && !r.display_name->empty() ? *r.display_name : last_part(href);
        result.lists.push_back({ href, name });
    }
    return result;
}

std::expected<TaskList, std::string> create_task_list(
    DavTransport& transport, const std::string& home_href, const std::string& name)
{
    // Raw, these two characters would be read as the start of markup inside the `displayname`
    // element.
    std::string escaped;
    for (char c : name) {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    auto body = R"(<?xml version="1.0" encoding="utf-8"?>
<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:set><D:prop><D:displayname>)"
        + escaped + R"(</D:displayname>
    <C:supported-calendar-component-set><C:comp name="VTODO"/></C:supported-calendar-component-set>
  </D:prop></D:set>
</C:mkcalendar>
)";
    // Tries `fokusari/`, then `fokusari-2/` up to `fokusari-5/`. Only a status that can mean a
    // taken name leads to the next try; a transport error or another status ends the loop at once.
    for (int n = 1; n <= 5; ++n) {
        auto href
            = with_slash(home_href) + "fokusari" + (n == 1 ? "" : "-" + std::to_string(n)) + "/";
        auto answer = transport.send(
            { "MKCALENDAR", href, body, xml_type, std::nullopt, std::nullopt, false });
        if (!answer)
            return std::unexpected(answer.error());
        if (answer->status == 201)
            return TaskList { href, name };
        // Taken (405 by RFC 4791, 409 or 412 by some servers): try the next name.
        if (answer->status != 405 && answer->status != 409 && answer->status != 412)
            return std::unexpected(dav_status_problem(answer->status));
    }
    return std::unexpected(tr("The server refused to make a new task list."));
}

} // namespace fokusari::core
