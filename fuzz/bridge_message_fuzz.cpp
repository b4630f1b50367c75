// SPDX-License-Identifier: MIT
// Bridge message text -> the router -> the port it reaches and the script that delivers
// its answer. Besides not crashing: a message reaches at most one port, the answer goes
// only to one of the two ids the message named, the script is plain ASCII built around
// a JSON argument that parses, and notification texts escape to markup with no live tags.
// History calls run against an in-memory store and are answered exactly once. Sync calls
// are answered exactly once, and every task they carry is within the sync's bounds.

#include "fokusari/core/bridge_message.hpp"
#include "fokusari/core/bridge_notifications.hpp"
#include "fokusari/core/bridge_router.hpp"
#include "fokusari/core/history_service.hpp"
#include "fokusari/core/sync_task.hpp"
#include "require.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using namespace fokusari::core;

class CountingNotifier final : public Notifier {
public:
    void show(const DesktopNotification& notification) override
    {
        ++shown;
        for (const auto* text : { &notification.summary, &notification.body }) {
            std::string escaped = escape_notification_markup(*text);
            require(escaped.find_first_of("<>\"'") == std::string::npos);
        }
    }
    int shown = 0;
};

class CountingMessageBox final : public MessageBox {
public:
    void show(std::string_view) override { ++shown; }
    int shown = 0;
};

void check_script(const BridgeReply& reply)
{
    std::string script = reply_script(reply);
    for (char c : script)
        require(c >= 0x20 && c < 0x7F);
    require(nlohmann::json::accept(json_text(reply.argument)));
    std::string name = "window[\"_" + std::to_string(reply.function) + "\"]";
    require(script.find(name) != std::string::npos);
}

class CancellingDialog final : public SaveDialog {
public:
    void choose(const std::string&,
        std::function<void(std::optional<std::filesystem::path>)> chosen) override
    {
        chosen(std::nullopt);
    }
};

class CancellingOpenDialog final : public OpenDialog {
public:
    void choose(std::function<void(std::optional<std::filesystem::path>)> chosen) override
    {
        chosen(std::nullopt);
    }
};

// Answers every sync request at once with a failure, as an unreachable server would.
class OfflineSync final : public SyncRunner {
public:
    void answer(SyncRequest request, std::function<void(SyncAnswer)> reply) override
    {
        ++asked;
        if (const auto* run = std::get_if<RunSync>(&request))
            for (const auto& task : run->tasks)
                require(!sync_task_problem(task.task));
        reply(std::unexpected("offline"));
    }
    int asked = 0;
};

// One store for the whole run, in memory: fuzzing never touches the disk.
HistoryStore& fuzz_store()
{
    static HistoryStore store(":memory:");
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CountingNotifier notifier;
    CountingMessageBox box;
    CancellingDialog dialog;
    HistoryService history(fuzz_store(), dialog);
    CancellingOpenDialog open_dialog;
    // A folder that does not exist: a removal the fuzzer reaches touches nothing.
    SoundsService sounds(open_dialog, "/nonexistent/fokusari-fuzz-sounds");
    std::vector<BridgeReply> delivered;
    OfflineSync sync;
    auto deliver = [&](const BridgeReply& reply) { delivered.push_back(reply); };
    BridgeRouter router(box, notifier, HistoryRoute { history, deliver },
        SoundsRoute { sounds, deliver }, SyncRoute { sync, deliver });
    auto routed = router.route(text);
    auto parsed = parse_bridge_message(text);
    require(routed.has_value() == parsed.has_value());
    if (!parsed) {
        require(box.shown == 0 && notifier.shown == 0 && delivered.empty());
        return 0;
    }
    require(size <= max_bridge_message_bytes || std::holds_alternative<SyncModuleCall>(*parsed));

    if (const auto* call = std::get_if<SyncModuleCall>(&*parsed)) {
        require(box.shown == 0 && notifier.shown == 0 && !routed->has_value());
        require(delivered.size() == 1 && delivered[0].function == call->ids.error);
        require(sync.asked == (call->call ? 1 : 0));
        check_script(delivered[0]);
    } else if (const auto* call = std::get_if<HistoryModuleCall>(&*parsed)) {
        require(call->ids.callback != call->ids.error);
        require(box.shown == 0 && notifier.shown == 0 && !routed->has_value());
        require(delivered.size() == 1);
        require(delivered[0].function == call->ids.callback
            || delivered[0].function == call->ids.error);
        if (!call->call)
            require(delivered[0].function == call->ids.error);
        check_script(delivered[0]);
        // Every refusal says whether the message itself was refused (never to be resent).
        if (delivered[0].function == call->ids.error) {
            const auto& refusal = delivered[0].argument;
            require(
                refusal.is_object() && refusal.contains("refused") && refusal.contains("reason"));
            require(refusal["refused"].is_boolean() && refusal["reason"].is_string());
            if (!call->call)
                require(refusal["refused"].get<bool>());
        }
        if (const auto* record = call->call ? std::get_if<RecordPeriod>(&*call->call) : nullptr) {
            auto read = fuzz_store().periods_between(
                record->period.started_at_ms, record->period.ended_at_ms + 1);
            require(read.has_value());
            require(nlohmann::json::accept(json_text(periods_json(*read, 0, std::nullopt))));
        }
    } else if (const auto* call = std::get_if<SoundsModuleCall>(&*parsed)) {
        require(box.shown == 0 && notifier.shown == 0 && !routed->has_value());
        require(delivered.size() == 1);
        require(delivered[0].function == (call->call ? call->ids.callback : call->ids.error));
        check_script(delivered[0]);
    } else if (const auto* call = std::get_if<ModuleCall>(&*parsed)) {
        require(call->ids.callback != call->ids.error);
        require(box.shown == 0 && routed->has_value());
        const BridgeReply& reply = **routed;
        bool shows = call->call && call->call->command == NotificationCommand::Show;
        require(notifier.shown == (shows ? 1 : 0));
        require(reply.function == (call->call ? call->ids.callback : call->ids.error));
        check_script(reply);
    } else if (const auto* report = std::get_if<TimerStateReport>(&*parsed)) {
        require(box.shown == 0 && notifier.shown == 0 && !routed->has_value() && delivered.empty());
        require(report->state.current_task.size() <= max_reported_task_bytes);
        require(report->state.mode == "Pomodoro" || report->state.mode == "Short Break"
            || report->state.mode == "Long Break");
        auto command = decode_control_action(report->state.mode, std::nullopt);
        require(!command);
    } else {
        require(box.shown == 1 && notifier.shown == 0 && !routed->has_value());
    }
    return 0;
}
