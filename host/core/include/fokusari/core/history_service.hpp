// SPDX-License-Identifier: MIT
#pragma once

// The host's history module as the page sees it: each decoded request is carried out
// on the store and answered with JSON the host serialises itself, or refused with a
// reason. One service per window (its save dialog belongs to that window); all of
// them share the program's one store, so two windows never write the file twice.

#include "fokusari/core/history_message.hpp"
#include "fokusari/core/history_store.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fokusari::core {

// Asks the user where to save a file. Answers later, once, with the chosen path or
// nothing (cancelled); never answers after it has been destroyed.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    virtual void choose(const std::string& suggested_name,
        std::function<void(std::optional<std::filesystem::path>)> chosen)
        = 0;
};

// JSON text for the page's callback, or the refusal's reason.
using HistoryAnswer = std::expected<std::string, std::string>;

class HistoryService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    HistoryService(
        HistoryStore& store, SaveDialog& dialog, Clock clock = std::chrono::system_clock::now);

    // `reply` runs exactly once: at once, or after the save dialog for an export.
    void answer(const HistoryRequest& request, std::function<void(HistoryAnswer)> reply);

private:
    HistoryStore& m_store;
    SaveDialog& m_dialog;
    Clock m_clock;
    bool m_exporting = false;
};

// The answer to a read: {"periods":[...],"notice":text|null}.
std::string periods_json(
    const std::vector<PeriodRecord>& periods, const std::optional<std::string>& notice);

} // namespace fokusari::core
