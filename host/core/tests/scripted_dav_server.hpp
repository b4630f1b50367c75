// SPDX-License-Identifier: MIT
#pragma once

// A CalDAV server of the core tests: it gives the answers it was handed, in order, and
// keeps what was asked; and the pieces of a multistatus answer.

#include "fokusari/core/task_sync.hpp"

#include <deque>
#include <string>
#include <vector>

namespace fokusari::core::testing {

struct ScriptedServer final : DavTransport {
    std::deque<DavAnswer> answers;
    std::vector<DavRequest> requests;
    std::expected<DavAnswer, std::string> send(const DavRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return std::unexpected(std::string("no answer"));
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline DavAnswer multistatus(const std::string& inner)
{
    return { 207,
        R"(<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)" + inner
            + "</multistatus>",
        "text/xml; charset=utf-8", {} };
}

// One resource's properties, found.
inline std::string prop(const std::string& href, const std::string& props)
{
    return "<response><href>" + href + "</href><propstat><prop>" + props
        + "</prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

} // namespace fokusari::core::testing
