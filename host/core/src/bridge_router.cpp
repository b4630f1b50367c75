// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_router.hpp"

#include "fokusari/core/bridge_message.hpp"

#include <variant>

namespace fokusari::core {

std::expected<std::optional<BridgeReply>, std::string> BridgeRouter::route(std::string_view text)
{
    auto message = parse_bridge_message(text);
    if (!message)
        return std::unexpected(std::move(message.error()));
    if (const auto* request = std::get_if<MessageBoxRequest>(&*message)) {
        m_message_box.show(request->text);
        return std::nullopt;
    }
    return m_notifications.answer(std::get<ModuleCall>(*message));
}

} // namespace fokusari::core
