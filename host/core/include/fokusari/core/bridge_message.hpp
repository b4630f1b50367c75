// SPDX-License-Identifier: MIT
#pragma once

// Messages the page's bridge script sends to the host. Everything arriving here
// is untrusted text: it is parsed and checked field by field before any of it is
// acted on, and nothing of it is ever echoed back into script unserialised.

#include "fokusari/core/history_message.hpp"
#include "fokusari/core/language_choice.hpp"
#include "fokusari/core/notification_button.hpp"
#include "fokusari/core/sounds_service.hpp"
#include "fokusari/core/sync_message.hpp"
#include "fokusari/core/timer_control.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fokusari::core {

// Larger messages are dropped unread; the largest the page sends is a period with a task
// name of max_task_name_bytes. Only a call of the Sync module, which carries the task
// list, may be larger (up to max_sync_message_bytes).
inline constexpr std::size_t max_bridge_message_bytes = 64 * 1024;

// `alert(text)` from the page: shown in a native message box, never answered.
struct MessageBoxRequest {
    std::string text;
};

// The two one-shot page functions `_<n>` that receive the answer or the refusal.
struct CallbackIds {
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
};

struct NotificationContent {
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> icon; // accepted and ignored: desktop notifications carry no picture
    // The buttons, in order; a key the host does not know, a repeated one and any past
    // max_notification_buttons are left out, and the notification still shows.
    std::vector<NotificationButton> buttons;
};

enum class NotificationCommand {
    IsPermissionGranted,
    RequestPermission,
    Show,
};

struct NotificationCall {
    NotificationCommand command = NotificationCommand::IsPermissionGranted;
    NotificationContent content; // filled only for Show
};

// A call of a host module. The ids are valid whenever this exists, so even a call
// that fails to decode can be refused through the page's error function.
struct ModuleCall {
    CallbackIds ids;
    std::expected<NotificationCall, std::string> call;
};

// A call of the history module; decoded by `decode_history_request`.
struct HistoryModuleCall {
    CallbackIds ids;
    std::expected<HistoryRequest, std::string> call;
};

// A call of the sounds module; decoded by `decode_sounds_request`.
struct SoundsModuleCall {
    CallbackIds ids;
    std::expected<SoundsRequest, std::string> call;
};

// A call of the sync module; decoded by `decode_sync_request`.
struct SyncModuleCall {
    CallbackIds ids;
    std::expected<SyncRequest, std::string> call;
};

// The page's timer state, sent whenever it changes in a way outside readers see; never answered.
struct TimerStateReport {
    TimerState state;
};

// The language the user chose in the page, checked by `parse_language_choice`; never answered.
struct LanguageChoiceReport {
    std::string choice;
};

using BridgeMessage = std::variant<MessageBoxRequest, ModuleCall, HistoryModuleCall,
    SoundsModuleCall, SyncModuleCall, TimerStateReport, LanguageChoiceReport>;

// Fails (with a reason for the host's log) when the message cannot be answered at
// all: not JSON, not an object, unknown kind, or callback ids that are not u32.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

} // namespace fokusari::core
