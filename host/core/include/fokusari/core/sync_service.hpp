// SPDX-License-Identifier: MIT
#pragma once

// The host's Sync module as the page sees it: each decoded request is carried out
// against the server and answered with JSON, or refused with a reason in words. It
// blocks on the network, so the platform runs it away from the main loop, one request
// at a time (the agreed state's file is one per data folder).
//
// The password lives only in the credential store and in the memory of one request;
// no answer, reason or file holds it.

#include "fokusari/core/sync_message.hpp"
#include "fokusari/core/task_sync.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace fokusari::core {

// Where passwords are kept (the desktop's secret store), one per account.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::expected<void, std::string> save(
        const SyncAccount& account, const std::string& password)
        = 0;
    // Nothing when none is kept for the account.
    virtual std::expected<std::optional<std::string>, std::string> find(const SyncAccount& account)
        = 0;
    virtual std::expected<void, std::string> forget(const SyncAccount& account) = 0;
};

struct OpenedTransport {
    std::unique_ptr<DavTransport> transport;
    std::string start_path; // where discovery starts: the address's path
};

// Makes the way to the account's server, or says why the address is refused.
using TransportOpener = std::function<std::expected<OpenedTransport, std::string>(
    const SyncAccount& account, const std::string& password)>;

using SyncAnswer = std::expected<nlohmann::json, std::string>;

class SyncService {
public:
    // `data_folder`: where each account's agreed state is kept between syncs.
    SyncService(CredentialStore& credentials, TransportOpener open,
        std::filesystem::path data_folder, std::function<std::string()> new_id,
        std::function<std::int64_t()> now_s);

    // connect, lists: {"lists":[{"href","name"}...]}; create: {"list":{"href","name"}};
    // sync: {"tasks":[{"id","name","estimate","completed","credited"}...],
    // "unreadable":n,"syncedAt":s,"notice":text|null}; stop: {"stopped":true}.
    SyncAnswer answer(const SyncRequest& request);

private:
    SyncAnswer connect(const ConnectAccount& request);
    SyncAnswer lists(const SyncAccount& account);
    SyncAnswer create(const CreateTaskList& request);
    SyncAnswer run(const RunSync& request);
    SyncAnswer stop(const SyncAccount& account);
    std::expected<OpenedTransport, std::string> open_kept(const SyncAccount& account);

    CredentialStore& m_credentials;
    TransportOpener m_open;
    std::filesystem::path m_data_folder;
    std::function<std::string()> m_new_id;
    std::function<std::int64_t()> m_now_s;
};

nlohmann::json sync_tasks_json(const std::vector<SyncTask>& tasks);

// The agreed state's file of one account, "sync-state-<16 hex digits>.json": one per
// server and user, so that what was agreed with one server is never taken for another's
// list at the same path (which would read that list's tasks as deleted there).
std::string sync_state_file_name(const SyncAccount& account);

} // namespace fokusari::core
