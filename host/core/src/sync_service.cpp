// SPDX-License-Identifier: MIT
#include "fokusari/core/sync_service.hpp"

#include "fokusari/core/dav_discovery.hpp"
#include "fokusari/core/host_text.hpp"
#include "fokusari/core/sync_state_file.hpp"

#include <variant>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // Starting from json::array() makes an empty result [] rather than null, so the page can
    // always loop over it.
    json lists_json(const std::vector<TaskList>& lists)
    {
        json out = json::array();
        for (const auto& list : lists)
            out.push_back({ { "href", list.href }, { "name", list.name } });
        return out;
    }

    // Depends on the template argument, so the static_assert in answer() fires only when its last
    // branch is instantiated: a new request type without a branch of its own does not compile.
    template <class> inline constexpr bool always_false = false;

} // namespace

SyncService::SyncService(CredentialStore& credentials, TransportOpener open,
    std::filesystem::path data_folder, std::function<std::string()> new_id,
    std::function<std::int64_t()> now_s)
    : m_credentials(credentials)
    , m_open(std::move(open))
    , m_data_folder(std::move(data_folder))
    , m_new_id(std::move(new_id))
    , m_now_s(std::move(now_s))
{
}

// The name must stay the same for an account, or its earlier record is no longer found. The list
// is not part of it, which is why run() compares the collection.
std::string sync_state_file_name(const SyncAccount& account)
{
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint64_t hash = 14695981039346656037ULL;
    // The newline keeps "ab" + "c" apart from "a" + "bc". Reading unsigned char mixes in 0..255
    // with no sign extension.
    for (unsigned char c : account.server + '\n' + account.user) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    // Fills from the right, four bits at a time, so leading zeros remain: 0x2f ends in "002f" and
    // still has 16 digits.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    return "sync-state-" + hex + ".json";
}

// Array position alone carries the order; task.order is not sent.
json sync_tasks_json(const std::vector<SyncTask>& tasks)
{
    json out = json::array();
    for (const auto& task : tasks)
        out.push_back({ { "id", task.id }, { "name", task.name }, { "estimate", task.estimate },
            { "completed", task.completed }, { "credited", task.credited } });
    return out;
}

// Each request but StopSyncing opens its own transport, and none is kept in a member between
// calls.
SyncAnswer SyncService::answer(const SyncRequest& request)
{
    return std::visit(
        [this](const auto& r) -> SyncAnswer {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ConnectAccount>)
                return connect(r);
            else if constexpr (std::is_same_v<T, FindTaskLists>)
                return lists(r.account);
            else if constexpr (std::is_same_v<T, CreateTaskList>)
                return create(r);
            else if constexpr (std::is_same_v<T, RunSync>)
                return run(r);
            else if constexpr (std::is_same_v<T, StopSyncing>)
                return stop(r.account);
            else
                static_assert(always_false<T>);
        },
        request);
}

// Opens, discovers, then saves. If saving fails the page gets an error although the server
// accepted the account, and no lists are returned.
SyncAnswer SyncService::connect(const ConnectAccount& request)
{
    auto opened = m_open(request.account, request.password);
    if (!opened)
        return std::unexpected(opened.error());
    auto home = discover_task_lists(*opened->transport, opened->start_path);
    if (!home)
        return std::unexpected(home.error());
    // Kept only once the server took it: a mistyped password is not remembered.
    auto saved = m_credentials.save(request.account, request.password);
    if (!saved)
        return std::unexpected(saved.error());
    return json { { "lists", lists_json(home->lists) } };
}

// Shared by the commands that come without a password. The outer result says whether the store
// could be read, the inner one whether it holds a password; hence the double dereference at the
// end.
std::expected<OpenedTransport, std::string> SyncService::open_kept(const SyncAccount& account)
{
    auto password = m_credentials.find(account);
    if (!password)
        return std::unexpected(password.error());
    if (!*password)
        return std::unexpected(tr("No password is kept for this account. Connect again."));
    return m_open(account, **password);
}

SyncAnswer SyncService::lists(const SyncAccount& account)
{
    auto opened = open_kept(account);
    if (!opened)
        return std::unexpected(opened.error());
    auto home = discover_task_lists(*opened->transport, opened->start_path);
    if (!home)
        return std::unexpected(home.error());
    return json { { "lists", lists_json(home->lists) } };
}

// Discovery runs first because the new list is created below the home path it finds. The answer
// repeats what create_task_list returned, which need not equal the requested name.
SyncAnswer SyncService::create(const CreateTaskList& request)
{
    auto opened = open_kept(request.account);
    if (!opened)
        return std::unexpected(opened.error());
    auto home = discover_task_lists(*opened->transport, opened->start_path);
    if (!home)
        return std::unexpected(home.error());
    auto made = create_task_list(*opened->transport, home->href, request.name);
    if (!made)
        return std::unexpected(made.error());
    return json { { "list", { { "href", made->href }, { "name", made->name } } } };
}

// Loads the last agreement, merges it with the page's tasks and the server's, saves the new
// agreement and answers with the merged tasks.
SyncAnswer SyncService::run(const RunSync& request)
{
    auto opened = open_kept(request.account);
    if (!opened)
        return std::unexpected(opened.error());
    const auto state_file = m_data_folder / sync_state_file_name(request.account);
    auto loaded = load_sync_state(state_file);
    // Stays blank, apart from the collection, when no usable record was loaded or it belongs to
    // another list. A damaged record therefore does not stop the sync.
    SyncState state;
    // What was agreed with another list says nothing about this one.
    if (loaded.state && loaded.state->collection == request.list)
        state = std::move(*loaded.state);
    else
        state.collection = request.list;
    // Read once, so the merge and the reported syncedAt use the same time.
    auto now = m_now_s();
    auto result = sync_tasks(*opened->transport, state, request.tasks, now, m_new_id);
    // Returning before the save leaves the previous record on disk for the next attempt.
    if (!result)
        return std::unexpected(result.error());
    // Unsaved, the next sync merges against an older agreement: it may keep a task
    // twice but loses none, so the page still gets the merged list.
    auto saved = save_sync_state(state_file, result->state);
    // Stays null when all went well. A failed save is tested last and replaces the notice about a
    // damaged record, so the page sees one at most.
    json notice = nullptr;
    if (loaded.problem)
        notice = tr("The record of the last sync was damaged and has been set aside: {reason}",
            { { "reason", *loaded.problem } });
    if (!saved)
        notice = tr("The record of this sync could not be saved: {reason}",
            { { "reason", saved.error() } });
    return json { { "tasks", sync_tasks_json(result->tasks) }, { "unreadable", result->unreadable },
        { "syncedAt", now }, { "notice", notice } };
}

// Works locally and does not contact the server. The password goes first: if that fails, the
// record stays and the page gets the error.
SyncAnswer SyncService::stop(const SyncAccount& account)
{
    auto forgotten = m_credentials.forget(account);
    if (!forgotten)
        return std::unexpected(forgotten.error());
    std::error_code ignored;
    // A missing file is no error for remove, and other failures are ignored because the password
    // is already gone by now.
    std::filesystem::remove(m_data_folder / sync_state_file_name(account), ignored);
    return json { { "stopped", true } };
}

} // namespace fokusari::core
