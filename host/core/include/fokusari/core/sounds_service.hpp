// SPDX-License-Identifier: MIT
#pragma once

// The host's Sounds module as the page sees it: "choose an own file" opens a file chooser
// and copies the chosen file into the data folder (own_sound.hpp), answering the made
// name; "remove" drops a copy the page found it cannot play. The page never sends a path.

#include "fokusari/core/bridge_json.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace fokusari::core {

struct ChooseOwnSound { };
struct RemoveOwnSound {
    std::string name; // checked by is_own_sound_name before it reaches the disk
};
using SoundsRequest = std::variant<ChooseOwnSound, RemoveOwnSound>;

// {"cmd":"choose"} or {"cmd":"remove","name":"own-<hex>.<kind>"}; anything else is refused.
std::expected<SoundsRequest, std::string> decode_sounds_request(const nlohmann::json& message);

// Asks the user for an audio file to open. Answers later, once, with the path or nothing
// (cancelled); never answers after it has been destroyed.
class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    virtual void choose(std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
};

// The page's callback gets {"name":text} or {"cancelled":true} ({} for a removal); its error
// function {"reason":text}, a message to show the user.
using SoundsAnswer = std::expected<nlohmann::json, std::string>;

class SoundsService {
public:
    using RandomHex = std::function<std::string()>;

    // `folder`: where copies are kept (the data folder's "sounds").
    SoundsService(OpenDialog& dialog, std::filesystem::path folder, RandomHex random_hex = {});

    // `reply` runs exactly once: at once, or after the file chooser.
    void answer(const SoundsRequest& request, std::function<void(SoundsAnswer)> reply);

private:
    OpenDialog& m_dialog;
    std::filesystem::path m_folder;
    RandomHex m_random_hex;
    bool m_choosing = false;
};

} // namespace fokusari::core
