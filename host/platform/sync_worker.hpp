// SPDX-License-Identifier: MIT
#pragma once

// Runs the Sync module's requests on a thread of its own, one at a time and in the
// order asked, and hands each answer back on the main loop. One per program: every
// window's page shares the one agreed-state file and password store.

#include "fokusari/core/bridge_router.hpp"
#include "fokusari/core/sync_service.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace fokusari::platform {

class SyncWorker final : public core::SyncRunner {
public:
    // `data_folder`: where what was agreed with each server is kept between syncs.
    explicit SyncWorker(std::filesystem::path data_folder);
    // Waits for the server request being made (bounded by the transport's deadline); the
    // sync it belongs to sends nothing more and ends unfinished, which the next sync
    // settles. Requests still waiting are dropped unanswered.
    ~SyncWorker() override;
    SyncWorker(const SyncWorker&) = delete;
    SyncWorker& operator=(const SyncWorker&) = delete;

    // `reply` runs on the default main context.
    void answer(core::SyncRequest request, std::function<void(core::SyncAnswer)> reply) override;

private:
    struct Job {
        core::SyncRequest request;
        std::function<void(core::SyncAnswer)> reply;
    };
    void run();

    std::unique_ptr<core::CredentialStore> m_credentials;
    std::unique_ptr<core::SyncService> m_service;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread; // last: starts once everything it uses exists
};

} // namespace fokusari::platform
