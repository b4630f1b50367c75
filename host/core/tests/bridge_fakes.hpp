// SPDX-License-Identifier: MIT
#pragma once

// Fakes of the bridge's two ports that record what they were asked to show.

#include "fokusari/core/bridge_notifications.hpp"
#include "fokusari/core/bridge_router.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace fokusari::core::testing {

class RecordingNotifier final : public Notifier {
public:
    void show(const DesktopNotification& notification) override { shown.push_back(notification); }
    std::vector<DesktopNotification> shown;
};

class RecordingMessageBox final : public MessageBox {
public:
    void show(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

} // namespace fokusari::core::testing
