// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_router.hpp"

#include "fokusari/core/bridge_message.hpp"

#include <nlohmann/json.hpp>
#include <variant>

namespace fokusari::core {

// Takes a bridge message to the module it is meant for. `route` parses the text and tests the
// message kinds in turn; a notification call is answered by its return value, while history,
// sounds and sync calls answer through the `deliver` function of their module. The id of a reply
// tells the outcome: the callback id carries a result, the error id a reason. Calls for a module
// that is not set are dropped without an answer.
void BridgeRouter::route_history(const HistoryModuleCall& call)
{
    // Copied, since `call` refers to a message that lives only as long as `route` runs, and the
    // completion may come later.
    auto ids = call.ids;
    auto refuse = [ids](const HistoryError& error) {
        return BridgeReply { ids.error, history_error_json(error) };
    };
    if (!m_history) {
        // Nowhere to deliver an answer: nothing can be done but drop it.
        return;
    }
    if (!call.call) {
        m_history->deliver(refuse({ HistoryError::Kind::Refused, call.call.error() }));
        return;
    }
    // The completion holds its own copy and so needs neither `this` nor `m_history` when it runs.
    auto deliver = m_history->deliver;
    m_history->service.answer(*call.call, [ids, deliver, refuse](HistoryAnswer answer) {
        deliver(answer ? BridgeReply { ids.callback, std::move(*answer) } : refuse(answer.error()));
    });
}

void BridgeRouter::route_sounds(const SoundsModuleCall& call)
{
    if (!m_sounds)
        return;
    auto ids = call.ids;
    auto deliver = m_sounds->deliver;
    // Serves both failures, a call that did not decode and a service that could not answer, so
    // they reach the page in the same shape.
    auto refuse = [ids, deliver](const std::string& reason) {
        deliver(BridgeReply { ids.error, nlohmann::json { { "reason", reason } } });
    };
    if (!call.call) {
        refuse(call.call.error());
        return;
    }
    m_sounds->service.answer(*call.call, [ids, deliver, refuse](SoundsAnswer answer) {
        if (answer)
            deliver(BridgeReply { ids.callback, std::move(*answer) });
        else
            refuse(answer.error());
    });
}

// Gives a sync failure the same form as a sounds failure: an object with one `reason` member.
nlohmann::json sync_error_json(const std::string& reason) { return { { "reason", reason } }; }

void BridgeRouter::route_sync(const SyncModuleCall& call)
{
    if (!m_sync)
        return;
    auto ids = call.ids;
    if (!call.call) {
        m_sync->deliver({ ids.error, sync_error_json(call.call.error()) });
        return;
    }
    auto deliver = m_sync->deliver;
    m_sync->runner.answer(*call.call, [ids, deliver](SyncAnswer answer) {
        deliver(answer ? BridgeReply { ids.callback, std::move(*answer) }
                       : BridgeReply { ids.error, sync_error_json(answer.error()) });
    });
}

// There are three outcomes: an error when the text does not parse, an empty optional when the
// caller has nothing to send back itself, and a reply to send for a notification call.
std::expected<std::optional<BridgeReply>, std::string> BridgeRouter::route(std::string_view text)
{
    auto message = parse_bridge_message(text);
    if (!message)
        return std::unexpected(std::move(message.error()));
    if (const auto* request = std::get_if<MessageBoxRequest>(&*message)) {
        m_message_box.show(request->text);
        return std::nullopt;
    }
    if (const auto* call = std::get_if<HistoryModuleCall>(&*message)) {
        route_history(*call);
        return std::nullopt;
    }
    if (const auto* call = std::get_if<SoundsModuleCall>(&*message)) {
        route_sounds(*call);
        return std::nullopt;
    }
    if (const auto* call = std::get_if<SyncModuleCall>(&*message)) {
        route_sync(*call);
        return std::nullopt;
    }
    if (const auto* report = std::get_if<TimerStateReport>(&*message)) {
        // A report nobody listens for still counts as handled.
        if (m_timer_state)
            m_timer_state(report->state);
        return std::nullopt;
    }
    if (const auto* report = std::get_if<LanguageChoiceReport>(&*message)) {
        if (m_language_choice)
            m_language_choice(report->choice);
        return std::nullopt;
    }
    // `std::get` throws for another alternative, so a new message kind needs its own branch above
    // this line.
    return m_notifications.answer(std::get<ModuleCall>(*message));
}

} // namespace fokusari::core
