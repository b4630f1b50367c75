// SPDX-License-Identifier: MIT
#include "fokusari/core/sounds_service.hpp"

#include "fokusari/core/host_text.hpp"
#include "fokusari/core/own_sound.hpp"

#include <nlohmann/json.hpp>
#include <random>

namespace fokusari::core {
namespace {

    // Draws each of the 16 digits separately, which gives 64 random bits as lowercase hex.
    std::string random_hex_digits()
    {
        std::random_device source;
        std::uniform_int_distribution<int> digit(0, 15);
        std::string text;
        for (int i = 0; i < 16; ++i)
            text += "0123456789abcdef"[digit(source)];
        return text;
    }

} // namespace

std::expected<SoundsRequest, std::string> decode_sounds_request(const nlohmann::json& message)
{
    if (!message.is_object())
        return std::unexpected("sounds request is not an object");
    auto command = message.find("cmd");
    if (command == message.end() || !command->is_string())
        return std::unexpected("sounds request without `cmd`");
    if (*command == "choose")
        return ChooseOwnSound {};
    // The string check must come before get_ref, which throws on any other JSON type. A name that
    // is_own_sound_name refuses never becomes a request here.
    if (*command == "remove") {
        auto name = message.find("name");
        if (name == message.end() || !name->is_string()
            || !is_own_sound_name(name->get_ref<const std::string&>()))
            return std::unexpected("not a sound the program kept");
        return RemoveOwnSound { name->get<std::string>() };
    }
    return std::unexpected("unknown command of module Sounds");
}

// An empty random_hex selects random_hex_digits, so m_random_hex can be called without a check.
SoundsService::SoundsService(OpenDialog& dialog, std::filesystem::path folder, RandomHex random_hex)
    : m_dialog(dialog)
    , m_folder(std::move(folder))
    , m_random_hex(random_hex ? std::move(random_hex) : RandomHex(random_hex_digits))
{
}

// Calls reply before returning for a removal or a refused second choice; otherwise reply waits for
// the dialog's callback. Removal ignores m_choosing and so works while a dialog is open.
void SoundsService::answer(const SoundsRequest& request, std::function<void(SoundsAnswer)> reply)
{
    if (const auto* remove = std::get_if<RemoveOwnSound>(&request)) {
        remove_own_sound(m_folder, remove->name);
        reply(nlohmann::json::object());
        return;
    }
    if (m_choosing) {
        reply(std::unexpected(tr("A file is being chosen already.")));
        return;
    }
    // Set before the dialog is asked: if choose called back at once, setting it afterwards would
    // leave it true and block later choices.
    m_choosing = true;
    // The callback captures this, so the service must live until the dialog has called back.
    m_dialog.choose([this, reply = std::move(reply)](std::optional<std::filesystem::path> path) {
        // Cleared ahead of the three replies, so a reply may itself start another choice.
        m_choosing = false;
        // Closing the dialog without a file is a normal answer, not an error.
        if (!path) {
            reply(nlohmann::json { { "cancelled", true } });
            return;
        }
        auto name = import_own_sound(*path, m_folder, m_random_hex());
        if (!name) {
            reply(std::unexpected(name.error()));
            return;
        }
        reply(nlohmann::json { { "name", *name } });
    });
}

} // namespace fokusari::core
