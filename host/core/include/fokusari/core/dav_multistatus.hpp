// SPDX-License-Identifier: MIT
#pragma once

// The WebDAV multistatus answer (RFC 4918) of a PROPFIND or REPORT, read into the few
// things the task list sync asks for: account discovery (RFC 5397, RFC 4791), the
// calendars with their names and components, the tasks' ETags and calendar data,
// and the token of a sync-collection report (RFC 6578). The text comes from a server:
// it is size-bounded, may declare no DTD (so no entity can expand), and only a
// property whose propstat says 200 counts.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fokusari::core {

// Room for thousands of tasks with their full calendar data.
inline constexpr std::size_t max_multistatus_bytes = 32 * 1024 * 1024;
inline constexpr std::size_t max_multistatus_responses = 20'000;
inline constexpr std::size_t max_href_bytes = 4096;

struct DavResponse {
    std::string href; // as the server wrote it (a path, or an absolute URL)
    int status = 200; // the response's own status (404: a member deleted since the token)
    std::optional<std::string> etag;
    std::optional<std::string> calendar_data; // nothing also when larger than a task may be
    bool calendar_data_too_large = false;
    std::optional<std::string> display_name;
    bool is_calendar = false;
    // The components the calendar takes; nothing when the server does not say, which
    // CalDAV reads as "any".
    std::optional<std::vector<std::string>> components;
    std::optional<std::string> principal_href;
    std::optional<std::string> calendar_home_href;
    std::optional<std::string> sync_token;

    bool takes_tasks() const;
    bool operator==(const DavResponse&) const = default;
};

struct Multistatus {
    std::vector<DavResponse> responses;
    std::optional<std::string> sync_token;
};

std::expected<Multistatus, std::string> decode_multistatus(std::string_view xml);

} // namespace fokusari::core
