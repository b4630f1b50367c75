// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_message.hpp"

#include "fokusari/core/bridge_json.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // Stops at the first field that is wrong. Title, body and icon are strict: a wrong type
    // refuses the whole notification, while an absent or null body or icon is accepted. The
    // buttons are lenient: what cannot be used is left out and the notification is still decoded.
    std::expected<NotificationContent, std::string> decode_notification(const json& message)
    {
        auto options = message.find("options");
        if (options == message.end() || !options->is_object())
            return std::unexpected("missing field `options`");
        // The whole message is bounded by max_bridge_message_bytes; so are its texts.
        auto title = text_field(*options, "title", max_bridge_message_bytes);
        if (!title)
            return std::unexpected(title.error());

        NotificationContent content;
        content.title = std::move(*title);
        auto body = optional_text_field(*options, "body", max_bridge_message_bytes);
        if (!body)
            return std::unexpected(body.error());
        content.body = std::move(*body);
        auto icon = optional_text_field(*options, "icon", max_bridge_message_bytes);
        if (!icon)
            return std::unexpected(icon.error());
        content.icon = std::move(*icon);
        auto buttons = options->find("buttons");
        // A `buttons` member that is absent or not an array simply means no buttons.
        if (buttons != options->end() && buttons->is_array()) {
            for (const auto& key : *buttons) {
                // The bound counts the buttons accepted so far, not the entries read, so unknown
                // or repeated keys take no place from later ones.
                if (content.buttons.size() == max_notification_buttons)
                    break;
                auto button = key.is_string() ? notification_button_from_key(key.get<std::string>())
                                              : std::nullopt;
                // The buttons keep the page's order, each at the place where it first appeared.
                if (button && std::ranges::find(content.buttons, *button) == content.buttons.end())
                    content.buttons.push_back(*button);
            }
        }
        return content;
    }

    // Takes the whole envelope rather than its `message`, since it also checks the module name:
    // calls to a module the dispatcher does not know, or with none named, end here and get their
    // refusal.
    std::expected<NotificationCall, std::string> decode_call(const json& envelope)
    {
        auto module = envelope.find("module");
        if (module == envelope.end() || !module->is_string() || *module != "Notification")
            return std::unexpected("unknown host module");
        auto message = envelope.find("message");
        if (message == envelope.end() || !message->is_object())
            return std::unexpected("missing field `message`");
        auto cmd = message->find("cmd");
        if (cmd == message->end() || !cmd->is_string())
            return std::unexpected("missing field `cmd`");

        if (*cmd == "isNotificationPermissionGranted")
            return NotificationCall { NotificationCommand::IsPermissionGranted, {} };
        if (*cmd == "requestNotificationPermission")
            return NotificationCall { NotificationCommand::RequestPermission, {} };
        if (*cmd == "notification") {
            auto content = decode_notification(*message);
            if (!content)
                return std::unexpected(content.error());
            return NotificationCall { NotificationCommand::Show, std::move(*content) };
        }
        return std::unexpected("unknown command of module Notification");
    }

} // namespace

// Fails in two ways. An error returned directly means there are no usable callback ids to answer
// to. Once the ids of an invoke are known, a decoding error travels inside the call beside them,
// so that the page's error callback can be given the reason.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text)
{
    // The larger Sync bound applies first, because the module is known only after parsing; this
    // still limits what the parser is ever given.
    if (text.size() > max_sync_message_bytes)
        return std::unexpected("message too large");
    // Measured on the text as received. Replacing a surrogate escape would not change it: six
    // characters give way to six.
    const bool large = text.size() > max_bridge_message_bytes;
    // No exceptions: a malformed message yields a discarded value. A lone surrogate (a
    // malformed string of the page) becomes U+FFFD first, so that call is still answered.
    auto envelope = json::parse(replace_lone_surrogate_escapes(text), nullptr, false);
    // An array, number or string is valid JSON but is refused too; the lookups by key below rely
    // on an object.
    if (envelope.is_discarded() || !envelope.is_object())
        return std::unexpected("message is not a JSON object");
    auto kind = envelope.find("cmd");
    if (kind == envelope.end() || !kind->is_string())
        return std::unexpected("message has no kind");

    if (large) {
        auto module = envelope.find("module");
        // A `module` that is not a string compares unequal to "Sync", so it needs no type check.
        // This comes before any dispatch, so an oversized message of another kind is never decoded
        // further.
        if (*kind != "invoke" || module == envelope.end() || *module != "Sync")
            return std::unexpected("message too large");
    }
    if (*kind == "messageBox") {
        auto content = envelope.find("text");
        if (content == envelope.end() || !content->is_string())
            return std::unexpected("message box without text");
        return MessageBoxRequest { content->get<std::string>() };
    }
    if (*kind == "timerState") {
        auto state = envelope.find("state");
        if (state == envelope.end())
            return std::unexpected("timer state without `state`");
        // Unlike an invoke, this report carries no callback ids, so a bad state drops the whole
        // message with the reason in the error.
        auto decoded = decode_timer_state(*state);
        if (!decoded)
            return std::unexpected("timer state dropped: " + decoded.error());
        return TimerStateReport { std::move(*decoded) };
    }
    if (*kind == "language") {
        auto choice = envelope.find("choice");
        if (choice == envelope.end() || !choice->is_string())
            return std::unexpected("language choice without `choice`");
        auto parsed = parse_language_choice(choice->get<std::string>());
        if (!parsed)
            return std::unexpected("language choice dropped: not a language");
        return LanguageChoiceReport { std::move(*parsed) };
    }
    if (*kind == "invoke") {
        // Ids are drawn by the page as u32; floats, negatives and strings are refused so a
        // hostile id can never turn into anything but a plain decimal in the reply script.
        constexpr std::int64_t max_id = std::numeric_limits<std::uint32_t>::max();
        auto callback = integer_field(envelope, "callback", 0, max_id);
        auto error = integer_field(envelope, "error", 0, max_id);
        // The ids must differ, or the page could not tell a result from a failure. Both are tested
        // for a value before they are compared. With 5 and 5, or 5 and 4294967296, the call is
        // refused.
        if (!callback || !error || *callback == *error)
            return std::unexpected("invalid callback ids");
        // The range check above makes both casts lossless.
        CallbackIds ids { static_cast<std::uint32_t>(*callback),
            static_cast<std::uint32_t>(*error) };
        auto module = envelope.find("module");
        if (module != envelope.end() && module->is_string() && *module == "History") {
            auto message = envelope.find("message");
            // Only presence is checked here; the value goes to the module's decoder whatever its
            // JSON type. The same holds for Sounds and Sync below.
            if (message == envelope.end())
                return HistoryModuleCall { ids, std::unexpected("missing field `message`") };
            return HistoryModuleCall { ids, decode_history_request(*message) };
        }
        if (module != envelope.end() && module->is_string() && *module == "Sounds") {
            auto message = envelope.find("message");
            if (message == envelope.end())
                return SoundsModuleCall { ids, std::unexpected("missing field `message`") };
            return SoundsModuleCall { ids, decode_sounds_request(*message) };
        }
        // The one branch a message above max_bridge_message_bytes can reach, as the check on large
        // messages let no other module through.
        if (module != envelope.end() && module->is_string() && *module == "Sync") {
            auto message = envelope.find("message");
            if (message == envelope.end())
                return SyncModuleCall { ids, std::unexpected("missing field `message`") };
            return SyncModuleCall { ids, decode_sync_request(*message) };
        }
        // Also taken when `module` is absent or not a string; decode_call then refuses it as an
        // unknown module, with the ids kept for the answer.
        return ModuleCall { ids, decode_call(envelope) };
    }
    // Kinds are matched exactly, including case, so "Invoke" ends here.
    return std::unexpected("unknown message kind");
}

} // namespace fokusari::core
