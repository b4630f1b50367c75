// SPDX-License-Identifier: MIT
#include "platform/sync_worker.hpp"

#include "fokusari/core/host_text.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/secret_credentials.hpp"
#include "platform/soup_dav_transport.hpp"

#include <chrono>
#include <glib.h>

namespace fokusari::platform {
namespace {

    // Requests queued by answer() are taken one at a time by run() on the worker thread, passed to
    // the sync service, and each result is posted to the main loop inside a Delivery. The mutex
    // guards the queue. The stop flag is set under the same mutex, but the transport wrapped
    // around each connection reads it without the lock. Destruction sets the flag, empties the
    // queue, wakes the thread and joins it.
    struct Delivery {
        std::function<void(core::SyncAnswer)> reply;
        core::SyncAnswer answer;
    };

    gboolean deliver(gpointer data)
    {
        auto* delivery = static_cast<Delivery*>(data);
        delivery->reply(std::move(delivery->answer));
        return G_SOURCE_REMOVE;
    }

    // GLib calls this when the idle source goes, whether or not deliver has run, so the Delivery
    // is freed here and deliver must not delete it.
    void drop(gpointer data) { delete static_cast<Delivery*>(data); }

    // Sends nothing once the program is closing, so a long sync does not hold it open.
    class StoppableTransport final : public core::DavTransport {
    public:
        StoppableTransport(std::unique_ptr<core::DavTransport> inner, const std::atomic<bool>& stop)
            : m_inner(std::move(inner))
            , m_stop(stop)
        {
        }
        std::expected<core::DavAnswer, std::string> send(const core::DavRequest& request) override
        {
            // Tested before a request, not during one: a request already handed to the inner
            // transport runs until it ends by itself.
            if (m_stop)
                return std::unexpected(
                    core::tr("The program is closing; the sync will go on next time."));
            return m_inner->send(request);
        }

    private:
        std::unique_ptr<core::DavTransport> m_inner;
        const std::atomic<bool>& m_stop;
    };

    std::string new_task_id()
    {
        GCharPtr id(g_uuid_string_random());
        return id.get();
    }

    std::int64_t now_s()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

} // namespace

SyncWorker::SyncWorker(std::filesystem::path data_folder)
    : m_credentials(std::make_unique<SecretCredentialStore>())
    , m_service(std::make_unique<core::SyncService>(
          *m_credentials,
          [this](const core::SyncAccount& account,
              const std::string& password) -> std::expected<core::OpenedTransport, std::string> {
              auto transport = SoupDavTransport::open(account.server, account.user, password);
              if (!transport)
                  return std::unexpected(transport.error());
              // Copied out first, because the move below empties `transport`, and the wrapper has
              // no start_path() to ask later.
              std::string start = (*transport)->start_path();
              return core::OpenedTransport { std::make_unique<StoppableTransport>(
                                                 std::move(*transport), m_stopping),
                  std::move(start) };
          },
          std::move(data_folder), new_task_id, now_s))
    , m_thread([this] { run(); })
{
}

SyncWorker::~SyncWorker()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the thread cannot miss it between testing its wait condition and
        // falling asleep; join() would then wait forever.
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

void SyncWorker::answer(core::SyncRequest request, std::function<void(core::SyncAnswer)> reply)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({ std::move(request), std::move(reply) });
    }
    m_wake.notify_one();
}

void SyncWorker::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the lock, so answer() can queue more requests during a long sync without
        // blocking its caller.
        auto answer = m_service->answer(job.request);
        // The reply touches the page: it runs on the main loop, never here.
        g_idle_add_full(G_PRIORITY_DEFAULT, deliver,
            new Delivery { std::move(job.reply), std::move(answer) }, drop);
    }
}

} // namespace fokusari::platform
