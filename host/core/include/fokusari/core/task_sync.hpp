// SPDX-License-Identifier: MIT
#pragma once

// One sync of the task list with a CalDAV collection: read the tasks on the server (only
// those changed since the last sync where the server keeps sync tokens, RFC 6578),
// merge each with this machine's version against what both last agreed on, and write
// back what changed, every write conditional on the version read (If-Match, or
// If-None-Match: * for a new task). A write refused with 412 (someone else wrote
// first) reads that task again, merges again and writes again.
//
// Nothing is lost when a sync fails half-way: the agreed state is only replaced after a
// whole sync, and a sync that runs again over writes that did land finds both sides
// equal and settles them.

#include "fokusari/core/sync_task.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fokusari::core {

struct DavRequest {
    std::string method;
    std::string path; // an absolute path, or a URL the server gave (the transport checks it)
    std::string body;
    std::string content_type;
    std::optional<int> depth;
    std::optional<std::string> if_match;
    bool if_none_match_any = false;

    bool operator==(const DavRequest&) const = default;
};

struct DavAnswer {
    int status = 0;
    std::string body;
    std::string content_type;
    std::optional<std::string> etag;
};

// The port to the server. An error is what kept the answer from arriving, in words
// for the user (no address answering, a certificate refused, a body too large, no
// answer in time, a redirect to another host).
class DavTransport {
public:
    virtual ~DavTransport() = default;
    virtual std::expected<DavAnswer, std::string> send(const DavRequest& request) = 0;
};

struct SyncedTask {
    SyncTask base; // the version both sides last agreed on
    std::string href;
    std::string etag;

    bool operator==(const SyncedTask&) const = default;
};

// Kept in the data folder between syncs; holds no credential.
struct SyncState {
    std::string collection; // the calendar's path, ending in '/'
    std::vector<SyncedTask> tasks;
    std::string sync_token; // RFC 6578; empty: none, the next sync reads the whole list

    bool operator==(const SyncState&) const = default;
};

nlohmann::json sync_state_json(const SyncState& state);
// Refuses a state with any value out of bounds (a damaged or edited file).
std::expected<SyncState, std::string> sync_state_from_json(const nlohmann::json& value);

struct LocalTask {
    SyncTask task; // `order` is ignored: the list's order is kept apart from edits
    std::int64_t changed_at_s = 0;
};

struct SyncResult {
    // The merged list in this machine's order, tasks new to it at the end.
    std::vector<SyncTask> tasks;
    SyncState state;
    std::size_t unreadable = 0; // resources that are not tasks we can read; left alone
};

// What a status other than the expected one means, in words for the user.
std::string dav_status_problem(int status);

std::expected<SyncResult, std::string> sync_tasks(DavTransport& transport, const SyncState& state,
    const std::vector<LocalTask>& local, std::int64_t now_s,
    const std::function<std::string()>& new_id);

} // namespace fokusari::core
