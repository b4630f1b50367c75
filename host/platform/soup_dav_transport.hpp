// SPDX-License-Identifier: MIT
#pragma once

// The task list sync's way to a CalDAV server: libsoup 3, one blocking request at a
// time, on the thread that made it (a sync runs away from the main loop).
//
// What it enforces, whatever the server does: https with the certificate verified,
// plain http only to this machine (loopback); every request and every redirect stays
// on the server's scheme, host and port; an answer larger than the bound or slower
// than the deadline is dropped; the password goes only into the Authorization header
// and never into a message.

#include "fokusari/core/task_sync.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

namespace fokusari::platform {

struct DavLimits {
    std::size_t max_body_bytes = 32 * 1024 * 1024;
    std::chrono::seconds deadline { 60 }; // the whole answer, from sending to the last byte
    unsigned idle_timeout_seconds = 20; // no byte for this long ends the wait
};

class SoupDavTransport final : public core::DavTransport {
public:
    // Refuses an address that is not http(s), holds a user or password, or is plain
    // http to another machine.
    static std::expected<std::unique_ptr<SoupDavTransport>, std::string> open(
        const std::string& server_url, const std::string& user, const std::string& password,
        DavLimits limits = {});
    ~SoupDavTransport() override;

    // The server address's path, where discovery starts.
    const std::string& start_path() const { return m_start_path; }

    std::expected<core::DavAnswer, std::string> send(const core::DavRequest& request) override;

private:
    struct Session;
    SoupDavTransport(std::unique_ptr<Session> session, std::string origin, std::string start_path,
        std::string authorization, DavLimits limits);

    std::unique_ptr<Session> m_session;
    std::string m_origin; // scheme://host:port, what every request must stay on
    std::string m_start_path;
    std::string m_authorization;
    DavLimits m_limits;
};

} // namespace fokusari::platform
