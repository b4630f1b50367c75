// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_notifications.hpp"

namespace fokusari::core {
// Answers notification calls from the bridge and escapes text for use in markup. A call that could
// not be decoded is answered on its error id with the decoding error; the three commands answer on
// the callback id. Permission questions get fixed replies, so Show alone reaches the notifier. The
// escaping stands apart from this path: title and body are handed to the notifier as they came.
BridgeReply NotificationModule::answer(const ModuleCall& call)
{
    if (!call.call)
        return { call.ids.error, call.call.error() };

    switch (call.call->command) {
    case NotificationCommand::IsPermissionGranted:
        return { call.ids.callback, true };
    case NotificationCommand::RequestPermission:
        return { call.ids.callback, "granted" };
    case NotificationCommand::Show:
        break;
    }
    const auto& content = call.call->content;
    m_notifier.show({ content.title, content.body.value_or(""), content.buttons, {} });
    return { call.ids.callback, nullptr };
}

std::string escape_notification_markup(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the source, so the ampersand of an inserted entity is not escaped a second
    // time.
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
