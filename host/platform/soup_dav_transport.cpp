// SPDX-License-Identifier: MIT
#include "platform/soup_dav_transport.hpp"

#include "fokusari/core/host_text.hpp"
#include "platform/glib_ptr.hpp"

#include <condition_variable>
#include <libsoup/soup.h>
#include <mutex>
#include <thread>

namespace fokusari::platform {

namespace {

    // Counts the redirects followed, not the requests: send makes at most four requests, the first
    // and three more.
    constexpr int max_redirects = 3;

    struct UriUnref {
        void operator()(GUri* uri) const { g_uri_unref(uri); }
    };
    using UriPtr = std::unique_ptr<GUri, UriUnref>;

    bool is_loopback(std::string_view host)
    {
        return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]"
            || host.starts_with("127.");
    }

    // Fills in the default port so that equal origins compare equal as text: an https address
    // without a port and one written with :443 both end in :443. The result is also the base that
    // send resolves against.
    std::string origin_of(GUri* uri)
    {
        const char* scheme = g_uri_get_scheme(uri);
        const char* host = g_uri_get_host(uri);
        int port = g_uri_get_port(uri);
        if (port < 0)
            port = std::string_view(scheme) == "https" ? 443 : 80;
        return std::string(scheme) + "://" + (host ? host : "") + ":" + std::to_string(port);
    }

    std::string connection_problem(const GError* error)
    {
        if (error->domain == G_TLS_ERROR)
            return core::tr(
                "The server's certificate could not be verified, so nothing was sent to it.");
        // A cancelled request reads as a timeout because the Watchdog is what cancels the requests
        // made by send.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
            || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return core::tr("The server did not answer in time. Nothing was changed here.");
        if (g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND))
            return core::tr("The server's name could not be found. Nothing was changed here.");
        return core::tr("The server could not be reached. Nothing was changed here.");
    }

    // Cancels the request when the deadline passes, however slowly the server trickles
    // its headers or body: the library's own timeout only bounds the pauses between bytes.
    class Watchdog {
    public:
        Watchdog(GCancellable* cancellable, std::chrono::steady_clock::duration deadline)
            : m_thread([this, cancellable, deadline] {
                std::unique_lock lock(m_mutex);
                // The predicate covers a spurious wake-up and a destructor that ran before this
                // thread began to wait. The result is false only when the deadline passed with
                // m_finished still unset.
                if (!m_done.wait_for(lock, deadline, [this] { return m_finished; }))
                    g_cancellable_cancel(cancellable);
            })
        {
        }
        // Ends the wait at once instead of letting it run to the deadline, then joins, so the
        // thread cannot touch the cancellable or the members after they are gone.
        ~Watchdog()
        {
            {
                std::lock_guard lock(m_mutex);
                m_finished = true;
            }
            m_done.notify_one();
            m_thread.join();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_done;
        bool m_finished = false;
        // Declared last because the thread starts during initialisation and uses the members above
        // at once.
        std::thread m_thread;
    };

} // namespace

struct SoupDavTransport::Session {
    GObjectPtr<SoupSession> session;
};

SoupDavTransport::SoupDavTransport(std::unique_ptr<Session> session, std::string origin,
    std::string start_path, std::string authorization, DavLimits limits)
    : m_session(std::move(session))
    , m_origin(std::move(origin))
    , m_start_path(std::move(start_path))
    , m_authorization(std::move(authorization))
    , m_limits(limits)
{
}

// Defaulted here, where Session is a complete type, as the unique_ptr needs for deleting it.
SoupDavTransport::~SoupDavTransport() = default;

// Checks the address and prepares the session without contacting the server: a wrong password or
// an unreachable host first shows up in send.
std::expected<std::unique_ptr<SoupDavTransport>, std::string> SoupDavTransport::open(
    const std::string& server_url, const std::string& user, const std::string& password,
    DavLimits limits)
{
    GError* raw = nullptr;
    // Percent escapes stay as written, so send can join origin and path and parse them again
    // without changing the path.
    UriPtr uri(g_uri_parse(server_url.c_str(), G_URI_FLAGS_ENCODED, &raw));
    GErrorPtr error(raw);
    if (!uri)
        return std::unexpected(core::tr("The server address is not a web address."));
    std::string_view scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    // The null test has to come before is_loopback, which makes a string_view of the host.
    if (host == nullptr || *host == '\0' || (scheme != "https" && scheme != "http"))
        return std::unexpected(core::tr("The server address must start with https://."));
    if (g_uri_get_userinfo(uri.get()) != nullptr)
        return std::unexpected(
            core::tr("Give the user name and password in their own fields, not in the address."));
    if (scheme == "http" && !is_loopback(host))
        return std::unexpected(
            core::tr("Plain http would send the password unprotected: use an https:// address."));
    // Only the path is kept for later requests; a query or fragment in the address is dropped.
    std::string path = g_uri_get_path(uri.get());
    if (path.empty())
        path = "/";
    auto session = std::make_unique<Session>();
    // These options are varargs and are not converted, so the limit must be as wide as the guint
    // that libsoup reads.
    session->session = adopt(soup_session_new_with_options("timeout", limits.idle_timeout_seconds,
        "idle-timeout", limits.idle_timeout_seconds, "user-agent", "Fokusari", nullptr));
    // Basic authentication is the base64 of user:password. It is built once here and sent with
    // each request, without waiting for a 401 challenge.
    std::string credentials = user + ":" + password;
    GCharPtr encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(credentials.data()), credentials.size()));
    return std::unique_ptr<SoupDavTransport>(new SoupDavTransport(std::move(session),
        origin_of(uri.get()), path, std::string("Basic ") + encoded.get(), limits));
}

// Follows redirects within the origin given to open. An HTTP error such as 404 or 412 comes back
// as a DavAnswer for the caller to judge; the error string stands for a failed connection, a
// refused redirect or an oversized body.
std::expected<core::DavAnswer, std::string> SoupDavTransport::send(const core::DavRequest& request)
{
    std::string target = request.path;
    for (int redirects = 0;; ++redirects) {
        GError* raw = nullptr;
        // With the start path /dav/, the target a.ics becomes /dav/a.ics, while /x replaces the
        // whole path.
        GCharPtr resolved(g_uri_resolve_relative(
            (m_origin + m_start_path).c_str(), target.c_str(), G_URI_FLAGS_ENCODED, &raw));
        GErrorPtr resolve_error(raw);
        UriPtr uri(resolved ? g_uri_parse(resolved.get(), G_URI_FLAGS_ENCODED, nullptr) : nullptr);
        // Tested on each pass before the message is built, so neither the request's path nor a
        // Location can take the Authorization header to another scheme, host or port.
        if (!uri || g_uri_get_host(uri.get()) == nullptr || origin_of(uri.get()) != m_origin)
            return std::unexpected(core::tr("The server pointed to another address, which is "
                                            "refused. Nothing was changed here."));
        GObjectPtr<SoupMessage> message(
            soup_message_new_from_uri(request.method.c_str(), uri.get()));
        // libsoup would otherwise follow redirects itself, bypassing the origin check above and
        // the count below.
        soup_message_set_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        auto* headers = soup_message_get_request_headers(message.get());
        soup_message_headers_replace(headers, "Authorization", m_authorization.c_str());
        if (request.depth)
            soup_message_headers_replace(headers, "Depth", std::to_string(*request.depth).c_str());
        if (request.if_match)
            soup_message_headers_replace(headers, "If-Match", request.if_match->c_str());
        if (request.if_none_match_any)
            soup_message_headers_replace(headers, "If-None-Match", "*");
        // An empty body with a content type is still set as a body; a request with neither goes
        // out without one.
        if (!request.body.empty() || !request.content_type.empty()) {
            GBytesPtr body(g_bytes_new(request.body.data(), request.body.size()));
            soup_message_set_request_body_from_bytes(
                message.get(), request.content_type.c_str(), body.get());
        }

        GObjectPtr<GCancellable> cancellable(g_cancellable_new());
        // Declared after the cancellable so that it is destroyed, and its thread joined, first. It
        // lives to the end of the pass: one deadline covers both headers and body, and each
        // redirect starts a new one.
        Watchdog watchdog(cancellable.get(), m_limits.deadline);
        GObjectPtr<GInputStream> stream(
            soup_session_send(m_session->session.get(), message.get(), cancellable.get(), &raw));
        GErrorPtr send_error(raw);
        if (!stream)
            return std::unexpected(connection_problem(send_error.get()));

        int status = static_cast<int>(soup_message_get_status(message.get()));
        auto* answer_headers = soup_message_get_response_headers(message.get());
        // A 304 is an answer, not a redirect, and goes to the caller. Passes with redirects at 0,
        // 1 and 2 may continue; at 3 another redirect is refused, as is one without a Location.
        if (status >= 300 && status < 400 && status != 304) {
            const char* location = soup_message_headers_get_one(answer_headers, "Location");
            if (location == nullptr || redirects >= max_redirects)
                return std::unexpected(core::tr(
                    "The server kept sending the request elsewhere. Nothing was changed here."));
            // Copied, because the header text belongs to the message, which is released when this
            // pass ends.
            target = location;
            continue;
        }
        // The length is 0 when the server states none, as with a chunked answer, so this only
        // refuses early; the loop below enforces the limit.
        auto length = soup_message_headers_get_content_length(answer_headers);
        if (length > static_cast<goffset>(m_limits.max_body_bytes))
            return std::unexpected(
                core::tr("The server's answer is too large. Nothing was changed here."));
        std::string body;
        char buffer[64 * 1024];
        for (;;) {
            gssize read
                = g_input_stream_read(stream.get(), buffer, sizeof buffer, cancellable.get(), &raw);
            GErrorPtr read_error(raw);
            if (read < 0)
                return std::unexpected(connection_problem(read_error.get()));
            if (read == 0)
                break;
            body.append(buffer, static_cast<std::size_t>(read));
            // A body of exactly max_body_bytes passes. The test follows each read, so the string
            // never holds more than one buffer, 64 KiB, beyond the limit.
            if (body.size() > m_limits.max_body_bytes)
                return std::unexpected(
                    core::tr("The server's answer is too large. Nothing was changed here."));
        }
        core::DavAnswer answer;
        answer.status = status;
        answer.body = std::move(body);
        // A header the server left out leaves its field as DavAnswer initialises it.
        if (const char* type = soup_message_headers_get_one(answer_headers, "Content-Type"))
            answer.content_type = type;
        if (const char* etag = soup_message_headers_get_one(answer_headers, "ETag"))
            answer.etag = etag;
        return answer;
    }
}

} // namespace fokusari::platform
