// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_router.hpp"

#include "fokusari/core/bridge_message.hpp"

#include <nlohmann/json.hpp>
#include <variant>

namespace fokusari::core {

void BridgeRouter::route_history(const HistoryModuleCall& call)
{
    auto ids = call.ids;
    auto refuse = [ids](std::string_view reason) {
        // Serialised here, so the reason reaches the page as a JSON string whatever it holds.
        return BridgeReply { ids.error,
            nlohmann::json(reason).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) };
    };
    if (!m_history) {
        // Nowhere to deliver an answer: nothing can be done but drop it.
        return;
    }
    if (!call.call) {
        m_history->deliver(refuse(call.call.error()));
        return;
    }
    auto deliver = m_history->deliver;
    m_history->service.answer(*call.call, [ids, deliver, refuse](HistoryAnswer answer) {
        deliver(answer ? BridgeReply { ids.callback, std::move(*answer) } : refuse(answer.error()));
    });
}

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
    if (const auto* report = std::get_if<TimerStateReport>(&*message)) {
        if (m_timer_state)
            m_timer_state(report->state);
        return std::nullopt;
    }
    return m_notifications.answer(std::get<ModuleCall>(*message));
}

} // namespace fokusari::core
