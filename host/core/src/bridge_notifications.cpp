// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_notifications.hpp"

#include <nlohmann/json.hpp>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // ASCII-only output keeps the script independent of how the engine reads its bytes;
    // invalid UTF-8 from a title is replaced rather than aborting the answer.
    std::string serialise(const json& value)
    {
        return value.dump(-1, ' ', true, json::error_handler_t::replace);
    }

} // namespace

BridgeReply NotificationModule::answer(const ModuleCall& call)
{
    if (!call.call)
        return { call.ids.error, serialise(call.call.error()) };

    switch (call.call->command) {
    case NotificationCommand::IsPermissionGranted:
        return { call.ids.callback, serialise(true) };
    case NotificationCommand::RequestPermission:
        return { call.ids.callback, serialise("granted") };
    case NotificationCommand::Show:
        break;
    }
    const auto& content = call.call->content;
    m_notifier.show({ content.title, content.body.value_or(""), content.button, {} });
    return { call.ids.callback, serialise(nullptr) };
}

std::string reply_script(const BridgeReply& reply)
{
    auto name = "_" + std::to_string(reply.function);
    return "(function(f){if(typeof f===\"function\")f(" + reply.argument_json + ");})(window[\""
        + name + "\"]);";
}

std::string escape_notification_markup(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace fokusari::core
