// SPDX-License-Identifier: MIT
#include "fokusari/core/task_sync.hpp"

#include "fokusari/core/bridge_json.hpp"
#include "fokusari/core/dav_multistatus.hpp"
#include "fokusari/core/host_text.hpp"
#include "fokusari/core/request_path.hpp"
#include "fokusari/core/task_merge.hpp"
#include "fokusari/core/task_resource.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace fokusari::core {

namespace {

    // Each 412 means another client wrote in between; a few rounds settle any real race.
    constexpr int max_attempts = 4;
    // Applies to etags from the server and to those read back from the state file, so a recorded
    // etag does not later make the file fail to load. The saved sync token has the same limit on
    // loading.
    constexpr std::size_t max_etag_bytes = 4096;

    // The fallback when no usable sync-collection report is to be had: asks for the etag and full
    // data of every VTODO in the collection.
    constexpr const char* query_body = R"(<?xml version="1.0" encoding="utf-8"?>
<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:prop><D:getetag/><C:calendar-data/></D:prop>
  <C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VTODO"/></C:comp-filter></C:filter>
</C:calendar-query>
)";

    constexpr const char* calendar_type = "text/calendar; charset=utf-8";

    // One task as the server holds it. `href` and `etag` address later writes, and `task` is what
    // merge_task compares, so a merge needs no resource; only writing does.
    struct Remote {
        std::string href;
        std::string etag;
        SyncTask task;
        // Nothing for a task the server did not send again because it is unchanged since
        // the last sync (its content is the agreed one): read before it is written.
        std::optional<TaskResource> resource;
        // 0 means unknown. It loses to any positive local time when both sides edited the same
        // field.
        std::int64_t changed_at_s = 0;
    };

    Remote remote_of(std::string href, std::string etag, TaskResource resource)
    {
        auto task = resource.task();
        auto changed = resource.last_modified().value_or(0);
        return { std::move(href), std::move(etag), std::move(task), std::move(resource), changed };
    }

    // Enough for text between elements. Quotes are left alone, so do not use it for attribute
    // values.
    std::string xml_escaped(std::string_view text)
    {
        std::string out;
        for (char c : text) {
            if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '&')
                out += "&amp;";
            else
                out += c;
        }
        return out;
    }

    // An empty token asks for the complete list together with a first token; a saved one asks only
    // for what changed since. The token is the server's own text and may hold characters that XML
    // reserves.
    std::string sync_collection_body(const std::string& token)
    {
        return R"(<?xml version="1.0" encoding="utf-8"?>
<D:sync-collection xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
  <D:sync-token>)"
            + xml_escaped(token) + R"(</D:sync-token>
  <D:sync-level>1</D:sync-level>
  <D:prop><D:getetag/><C:calendar-data/></D:prop>
</D:sync-collection>
)";
    }

    std::string lower(std::string_view text)
    {
        std::string out(text);
        for (auto& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    // Compares without parameters or letter case, so "Text/XML ; charset=utf-8" is tested as
    // "text/xml". The entries of `types` must be in lower case.
    bool has_media_type(
        std::string_view content_type, std::initializer_list<std::string_view> types)
    {
        auto value = lower(content_type.substr(0, content_type.find(';')));
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        return std::ranges::find(types, value) != types.end();
    }

    std::string wrong_type(std::string_view content_type)
    {
        // The cut at 100 bytes may split a character, so the repair to valid UTF-8 comes after it.
        return tr("The server's answer is not of the expected kind (content type \"{type}\"). "
                  "Nothing was changed here.",
            { { "type", to_valid_utf8(content_type.substr(0, 100)) } });
    }

    bool ok(int status) { return status >= 200 && status < 300; }

    // Escapes each byte outside the unreserved set, since an id may hold slashes or spaces: "a/b"
    // becomes "a%2Fb.ics", with 0x2F split into 2 and 15. No separator is added, so `collection`
    // has to end in a slash. The result depends only on its arguments, which lets settle find the
    // same resource again after a 412.
    std::string resource_path(const std::string& collection, std::string_view id)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string path = collection;
        for (unsigned char c : id) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                path += static_cast<char>(c);
            } else {
                path += '%';
                path += hex[c >> 4];
                path += hex[c & 15];
            }
        }
        return path + ".ics";
    }

    using RemoteMap = std::map<std::string, Remote>;

    // The server's answer to a sync-collection report that it cannot give (no such report,
    // or a token it no longer knows): read the whole list instead.
    bool report_refused(int status)
    {
        return status == 400 || status == 403 || status == 405 || status == 409 || status == 412
            || status == 415 || status == 501;
    }

    struct Listing {
        std::optional<Multistatus> answer; // nothing: the report was refused
    };

    // Has three results: an error, which ends the sync; an empty Listing, when the server refuses
    // and `may_refuse` allows it; or the decoded answer. The refusal test comes before the check
    // for 207, or a server without sync-collection would look like a failure.
    std::expected<Listing, std::string> report(DavTransport& transport,
        const std::string& collection, std::string body, int depth, bool may_refuse)
    {
        auto answer = transport.send({ "REPORT", collection, std::move(body),
            "application/xml; charset=utf-8", depth, std::nullopt, false });
        if (!answer)
            return std::unexpected(answer.error());
        if (may_refuse && report_refused(answer->status))
            return Listing {};
        if (answer->status != 207)
            return std::unexpected(dav_status_problem(answer->status));
        if (!has_media_type(answer->content_type, { "application/xml", "text/xml" }))
            return std::unexpected(wrong_type(answer->content_type));
        auto multistatus = decode_multistatus(answer->body);
        if (!multistatus)
            return std::unexpected(
                tr("The server's answer could not be read ({reason}). Nothing was changed here.",
                    { { "reason", multistatus.error() } }));
        return Listing { std::move(*multistatus) };
    }

    // What the server holds: only what changed since the token when the server keeps
    // one (RFC 6578), the unchanged tasks standing as agreed; else the whole list.
    std::expected<RemoteMap, std::string> read_remote(DavTransport& transport,
        const SyncState& state, std::size_t& unreadable, std::string& token)
    {
        const auto& collection = state.collection;
        std::optional<Multistatus> listing;
        bool incremental = false;
        // Tries the saved token first, then the empty one. If the server has forgotten the saved
        // token, the second round still brings the whole list and a new token; if both are
        // refused, the plain query below is used.
        std::vector<std::string> tokens { std::string() };
        if (!state.sync_token.empty())
            tokens.insert(tokens.begin(), state.sync_token);
        for (const auto& from : tokens) {
            auto answer = report(transport, collection, sync_collection_body(from), 0, true);
            if (!answer)
                return std::unexpected(answer.error());
            if (answer->answer) {
                listing = std::move(answer->answer);
                // Only an answer to a saved token leaves out unchanged tasks. With the empty
                // token, a task missing from the answer is not on the server.
                incremental = !from.empty();
                break;
            }
        }
        // An answer without a token gives the next sync nothing to continue from, so it is dropped
        // and the list is read by the plain query.
        if (listing && !listing->sync_token) {
            listing.reset();
            incremental = false;
        }
        // Stays empty after the plain query, so the next sync begins with the empty token again.
        token.clear();
        if (listing) {
            token = *listing->sync_token;
        } else {
            auto answer = report(transport, collection, query_body, 1, false);
            if (!answer)
                return std::unexpected(answer.error());
            listing = std::move(answer->answer);
        }
        RemoteMap remote;
        if (incremental)
            for (const auto& agreed : state.tasks)
                remote.emplace(agreed.base.id,
                    Remote { agreed.href, agreed.etag, agreed.base, std::nullopt, 0 });
        // Searches by address because a deletion in the report names only the href, not the task's
        // id.
        auto forget_href = [&remote](const std::string& href) {
            std::erase_if(remote, [&href](const auto& entry) { return entry.second.href == href; });
        };
        for (auto& response : listing->responses) {
            // In a report of changes, these statuses mean the resource was deleted since the
            // token.
            if (incremental && (response.status == 404 || response.status == 410)) {
                forget_href(response.href);
                continue;
            }
            if (response.status != 200 || !response.calendar_data || !response.etag
                || response.etag->size() > max_etag_bytes) {
                ++unreadable;
                continue;
            }
            // The resource at this address may now hold another UID, so the agreed task is dropped
            // by href before the new id is known.
            if (incremental)
                forget_href(response.href);
            auto resource = TaskResource::decode(*response.calendar_data);
            if (!resource
                || (remote.contains(resource->task().id)
                    && !(incremental && remote.at(resource->task().id).resource == std::nullopt))) {
                ++unreadable;
                continue;
            }
            // Copied first, because the next statement moves the resource away.
            auto id = resource->task().id;
            remote.insert_or_assign(
                id, remote_of(response.href, *response.etag, std::move(*resource)));
        }
        return remote;
    }

    // An empty inner optional means the task is gone, which settle treats as a deletion and not as
    // a failure. The id must be the expected one, since settle merges by id, and an etag is
    // required because the next write is made against it.
    std::expected<std::optional<Remote>, std::string> fetch_one(
        DavTransport& transport, const std::string& href, const std::string& id)
    {
        auto answer = transport.send({ "GET", href, {}, {}, std::nullopt, std::nullopt, false });
        if (!answer)
            return std::unexpected(answer.error());
        if (answer->status == 404 || answer->status == 410)
            return std::optional<Remote>();
        if (answer->status != 200)
            return std::unexpected(dav_status_problem(answer->status));
        if (!has_media_type(answer->content_type, { "text/calendar" }))
            return std::unexpected(wrong_type(answer->content_type));
        auto resource = TaskResource::decode(answer->body);
        if (!resource || resource->task().id != id || !answer->etag
            || answer->etag->size() > max_etag_bytes)
            return std::unexpected(tr("The server changed a task into something that cannot be "
                                      "read. Nothing was changed here."));
        return std::optional<Remote>(remote_of(href, *answer->etag, std::move(*resource)));
    }

    bool same_task(const SyncTask& a, const SyncTask& b) { return a == b; }

    // What was agreed with the server; sync_tasks records it as the base for the next sync.
    struct Outcome {
        std::optional<SyncedTask> synced; // nothing: gone on both sides
    };

    // Settles one task with the server; `remote` is replaced by what a 412 reveals.
    std::expected<Outcome, std::string> settle(DavTransport& transport,
        const std::string& collection, const std::optional<SyncedTask>& base,
        const std::optional<LocalTask>& local, std::optional<Remote> remote, std::int64_t now_s,
        std::optional<SyncTask>& kept_apart)
    {
        // At least one of the three must be present, as the last one is read without a check.
        // sync_tasks takes its ids from exactly these three sources.
        const std::string id = base ? base->base.id : (local ? local->task.id : remote->task.id);
        for (int attempt = 0, budget = max_attempts; attempt < budget; ++attempt) {
            std::optional<SyncTask> base_task;
            if (base)
                base_task = base->base;
            // A missing side is passed as a missing task, which merge_task reads as deleted there
            // if a base exists.
            MergeSide mine { local ? std::optional(local->task) : std::nullopt,
                local ? local->changed_at_s : 0 };
            MergeSide theirs { remote ? std::optional(remote->task) : std::nullopt,
                remote ? remote->changed_at_s : 0 };
            auto merged = merge_task(base_task, mine, theirs);
            if (attempt == 0)
                kept_apart = merged.kept_apart;
            DavAnswer answer;
            if (!merged.task) {
                // Gone on both sides, so there is nothing to send.
                if (!remote)
                    return Outcome {};
                // The etag goes along so that a version written since it was read is not deleted
                // unseen: the server answers 412 and the loop merges again.
                auto sent = transport.send(
                    { "DELETE", remote->href, {}, {}, std::nullopt, remote->etag, false });
                if (!sent)
                    return std::unexpected(sent.error());
                // Already being gone is the wanted result, so 404 and 410 count as success.
                if (ok(sent->status) || sent->status == 404 || sent->status == 410)
                    return Outcome {};
                answer = std::move(*sent);
            } else if (remote && same_task(*merged.task, remote->task)) {
                // The server already holds the merged result. No request is sent, and its own href
                // and etag become the agreed ones.
                return Outcome { SyncedTask { *merged.task, remote->href, remote->etag } };
            } else {
                std::string href;
                std::optional<TaskResource> created;
                TaskResource* resource = nullptr;
                if (remote && !remote->resource) {
                    // Unchanged on the server, so not sent: read it, then merge again.
                    auto fresh = fetch_one(transport, remote->href, id);
                    if (!fresh)
                        return std::unexpected(fresh.error());
                    // May come back empty if the task was deleted in the meantime; the next round
                    // then merges against a missing side.
                    remote = std::move(*fresh);
                    // This read is not a lost race, so it does not use up an attempt. It happens
                    // at most once, because what fetch_one returns carries its resource.
                    ++budget;
                    continue;
                }
                // Stamped with when the task was last changed on either side, not when
                // it is written: of two edits of one field the later edit wins, whichever
                // machine syncs first. A time ahead of this sync's is not believed.
                std::int64_t modified
                    = std::max(local ? local->changed_at_s : 0, remote ? remote->changed_at_s : 0);
                // With local at 100, remote at 250 and now_s at 200, the later time 250 lies ahead
                // and becomes 200. If neither side has a known time, the result is 0 and now_s is
                // used as well.
                if (modified <= 0 || modified > now_s)
                    modified = now_s;
                if (remote) {
                    href = remote->href;
                    resource = &*remote->resource;
                    // Changes the resource before the server has accepted it. After a 412 the
                    // altered copy is thrown away, as `remote` is replaced by a fresh read.
                    resource->update(*merged.task, now_s, modified);
                } else {
                    href = resource_path(collection, id);
                    created.emplace(TaskResource::create(*merged.task, now_s, modified));
                    resource = &*created;
                }
                // An existing task is written against the etag it was merged with. A new one has
                // no etag and sets the last flag instead, so that a resource already at that
                // address is not overwritten.
                auto sent = transport.send({ "PUT", href, resource->encode(), calendar_type,
                    std::nullopt, remote ? std::optional(remote->etag) : std::nullopt, !remote });
                if (!sent)
                    return std::unexpected(sent.error());
                if (ok(sent->status)) {
                    // A write without a usable etag still succeeded, so it is recorded with an
                    // empty one rather than reported as a failure.
                    auto etag
                        = sent->etag && sent->etag->size() <= max_etag_bytes ? *sent->etag : "";
                    return Outcome { SyncedTask { *merged.task, href, etag } };
                }
                answer = std::move(*sent);
            }
            // Reached only with the answer to a DELETE or PUT that did not succeed. Anything but
            // 412 ends the whole sync, because merging again would not help.
            if (answer.status != 412)
                return std::unexpected(dav_status_problem(answer.status));
            // Someone wrote first: read their version and merge again.
            auto fresh
                = fetch_one(transport, remote ? remote->href : resource_path(collection, id), id);
            if (!fresh)
                return std::unexpected(fresh.error());
            // Empty if the other client deleted the task, so the next merge weighs that deletion
            // against the local version.
            remote = std::move(*fresh);
        }
        return std::unexpected(tr(
            "The task list kept changing on the server during the sync; it will be tried again."));
    }

} // namespace

// Words a status for the user once the caller has dealt with the ones it can handle itself, such
// as a 404 after a DELETE or a refused report.
std::string dav_status_problem(int status)
{
    if (status == 401)
        return tr("The server did not accept the user name or password.");
    if (status == 403)
        return tr("The server does not allow this account to use the task list.");
    if (status == 404 || status == 410)
        return tr("The task list was not found on the server.");
    if (status >= 500 && status < 600)
        return tr("The server failed to answer (error {status}). Nothing was changed here.",
            { { "status", std::to_string(status) } });
    return tr("The server gave an unexpected answer (status {status}). Nothing was changed here.",
        { { "status", std::to_string(status) } });
}

// Writes each task flat, with its href and etag beside its fields. The keys must match those read
// by sync_state_from_json.
nlohmann::json sync_state_json(const SyncState& state)
{
    auto tasks = nlohmann::json::array();
    for (const auto& t : state.tasks)
        tasks.push_back(
            { { "id", t.base.id }, { "name", t.base.name }, { "estimate", t.base.estimate },
                { "completed", t.base.completed }, { "credited", t.base.credited },
                { "order", t.base.order }, { "href", t.href }, { "etag", t.etag } });
    return { { "collection", state.collection }, { "syncToken", state.sync_token },
        { "tasks", tasks } };
}

// Takes all or nothing: one bad task refuses the whole state, and load_sync_state then sets the
// file aside. Skipping just that task would lose its base, and the next merge would treat it as
// new on both sides.
std::expected<SyncState, std::string> sync_state_from_json(const nlohmann::json& value)
{
    if (!value.is_object() || !value.contains("tasks") || !value["tasks"].is_array())
        return std::unexpected("the sync state is not an object with a task list");
    SyncState state;
    auto collection = text_field(value, "collection", max_href_bytes);
    if (!collection)
        return std::unexpected(collection.error());
    state.collection = *collection;
    // Absent in a file written before tokens were kept: the next sync reads everything.
    if (value.contains("syncToken")) {
        auto token = text_field(value, "syncToken", max_etag_bytes);
        if (!token)
            return std::unexpected(token.error());
        state.sync_token = *token;
    }
    std::set<std::string> ids;
    for (const auto& item : value["tasks"]) {
        if (!item.is_object())
            return std::unexpected("a task of the sync state is not an object");
        auto id = text_field(item, "id", 1024);
        auto name = text_field(item, "name", 64 * 1024);
        auto estimate = integer_field(item, "estimate", min_sync_estimate, max_sync_estimate);
        auto credited = integer_field(item, "credited", 0, max_sync_credited);
        // Half the range leaves room for the order + 1 in sync_tasks.
        auto order = integer_field(item, "order", INT64_MIN / 2, INT64_MAX / 2);
        auto href = text_field(item, "href", max_href_bytes);
        auto etag = text_field(item, "etag", max_etag_bytes);
        auto completed = item.find("completed");
        if (!id || !name || !estimate || !credited || !order || !href || !etag
            || completed == item.end() || !completed->is_boolean())
            return std::unexpected("a task of the sync state has a value out of bounds");
        SyncedTask task { { *id, *name, static_cast<int>(*estimate), completed->get<bool>(),
                              *credited, *order },
            *href, *etag };
        // The reads above bound each field; this adds the rules for a task as a whole. A repeated
        // id is refused because sync_tasks looks bases up by id.
        if (sync_task_problem(task.base) || href->empty() || !ids.insert(*id).second)
            return std::unexpected("a task of the sync state has a value out of bounds");
        state.tasks.push_back(std::move(task));
    }
    return state;
}

// Reads the server first, then settles each known task on its own, then gives versions that could
// not be merged a place as new tasks, and last builds the list to show. The first failure ends the
// run with an error and without a new state, so the caller keeps the old one.
std::expected<SyncResult, std::string> sync_tasks(DavTransport& transport, const SyncState& state,
    const std::vector<LocalTask>& local, std::int64_t now_s,
    const std::function<std::string()>& new_id)
{
    SyncResult result;
    std::string token;
    auto remote = read_remote(transport, state, result.unreadable, token);
    if (!remote)
        return std::unexpected(remote.error());

    std::map<std::string, SyncedTask> bases;
    // Ends one above the highest order on record: with agreed orders 0 and 1 and a remote 4, the
    // next new task gets 5.
    std::int64_t next_order = 0;
    for (const auto& t : state.tasks) {
        bases.emplace(t.base.id, t);
        next_order = std::max(next_order, t.base.order + 1);
    }
    for (const auto& [id, r] : *remote)
        next_order = std::max(next_order, r.task.order + 1);

    std::map<std::string, LocalTask> mine;
    std::vector<std::string> local_order;
    for (auto task : local) {
        if (sync_task_problem(task.task) || mine.contains(task.task.id))
            continue;
        // The list's order is not edited here: a known task keeps its place value.
        if (auto b = bases.find(task.task.id); b != bases.end())
            task.task.order = b->second.base.order;
        else if (auto r = remote->find(task.task.id); r != remote->end())
            task.task.order = r->second.task.order;
        else
            task.task.order = next_order++;
        // Remembers the order of the local list, which the result follows.
        local_order.push_back(task.task.id);
        mine.emplace(task.task.id, task);
    }

    // The union of all three sources, each id once. A task deleted on one side is missing there
    // but still has to be settled, and one known only from the base is gone on both.
    std::set<std::string> ids;
    for (const auto& [id, _] : bases)
        ids.insert(id);
    for (const auto& [id, _] : mine)
        ids.insert(id);
    for (const auto& [id, _] : *remote)
        ids.insert(id);

    std::map<std::string, SyncTask> settled;
    std::vector<SyncTask> copies;
    for (const auto& id : ids) {
        auto b = bases.find(id);
        auto m = mine.find(id);
        auto r = remote->find(id);
        std::optional<SyncTask> kept_apart;
        // The remote entry is moved out, so the map must not be used for this id afterwards.
        auto outcome = settle(transport, state.collection,
            b == bases.end() ? std::nullopt : std::optional(b->second),
            m == mine.end() ? std::nullopt : std::optional(m->second),
            r == remote->end() ? std::nullopt : std::optional(std::move(r->second)), now_s,
            kept_apart);
        if (!outcome)
            return std::unexpected(outcome.error());
        // A task gone on both sides is left out of the new state and of the resulting list.
        if (outcome->synced) {
            settled.emplace(id, outcome->synced->base);
            result.state.tasks.push_back(std::move(*outcome->synced));
        }
        if (kept_apart) {
            // The server's version keeps the old id, so this one needs its own. It is settled
            // after the loop because its id is not in `ids`.
            kept_apart->id = new_id();
            kept_apart->order = next_order++;
            copies.push_back(*kept_apart);
        }
    }
    // This machine's version of a task that could not be merged: a task of its own.
    for (const auto& copy : copies) {
        std::optional<SyncTask> none;
        // There is no base and no remote version, so this normally creates a resource. With a
        // local version and no base, merge_task does not return a deletion, which is why `synced`
        // can be read below without a check.
        auto outcome = settle(transport, state.collection, std::nullopt, LocalTask { copy, now_s },
            std::nullopt, now_s, none);
        if (!outcome)
            return std::unexpected(outcome.error());
        settled.emplace(copy.id, copy);
        result.state.tasks.push_back(std::move(*outcome->synced));
        local_order.push_back(copy.id);
    }

    for (const auto& id : local_order)
        if (auto s = settled.find(id); s != settled.end()) {
            result.tasks.push_back(s->second);
            // What is left once the local ids are taken out are the tasks new to this machine.
            settled.erase(s);
        }
    std::vector<SyncTask> arrived;
    for (auto& [_, task] : settled)
        arrived.push_back(std::move(task));
    // The map hands them over sorted by id, and a stable sort keeps that for equal orders, so the
    // result does not vary from run to run.
    std::ranges::stable_sort(arrived, {}, &SyncTask::order);
    result.tasks.insert(result.tasks.end(), arrived.begin(), arrived.end());
    result.state.collection = state.collection;
    // This token is older than the writes made above, so the next report may list them again;
    // content that still matches needs no new write.
    result.state.sync_token = token;
    return result;
}

} // namespace fokusari::core
