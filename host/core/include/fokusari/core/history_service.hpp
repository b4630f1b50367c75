// SPDX-License-Identifier: MIT
#pragma once

// The host's history module as the page sees it: each decoded request is carried out
// on the store and answered with JSON the host serialises itself, or refused with a
// reason. One service per window (its save dialog belongs to that window); all of
// them share the program's one store, so two windows never write the file twice.

#include "fokusari/core/bridge_json.hpp"
#include "fokusari/core/history_message.hpp"
#include "fokusari/core/history_store.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Why a call got no answer. A refused message is never taken however often it is sent
// (the page must not send it again); a failure is the disk's or the file's, and the
// same message may succeed later.
struct HistoryError {
    enum class Kind { Refused, Failed };
    Kind kind = Kind::Failed;
    std::string reason;

    bool operator==(const HistoryError&) const = default;
};

// The JSON for the page's callback, or why there is none.
using HistoryAnswer = std::expected<nlohmann::json, HistoryError>;

// The argument of the page's error function: {"refused":bool,"reason":text}.
nlohmann::json history_error_json(const HistoryError& error);

// An answer stops before this many rows or estimated bytes of script, whichever comes
// first (but holds at least one row), and says where the page asks again: the cost
// of one answer on the main thread stays bounded however long the range or names.
inline constexpr std::size_t max_answer_rows = 4000;
inline constexpr std::size_t max_answer_bytes = 1024 * 1024;
inline constexpr std::size_t max_answer_ends = 50000;

class HistoryService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    HistoryService(
        HistoryStore& store, SaveDialog& dialog, Clock clock = std::chrono::system_clock::now);

    // `reply` runs exactly once: at once, or after the save dialog for an export.
    void answer(const HistoryRequest& request, std::function<void(HistoryAnswer)> reply);

private:
    HistoryAnswer read(const ReadPeriods& read);
    HistoryAnswer focus_ends(const ReadFocusEnds& read);
    void export_csv(std::function<void(HistoryAnswer)> reply);

    HistoryStore& m_store;
    SaveDialog& m_dialog;
    Clock m_clock;
    bool m_exporting = false;
    // The rows of the read being answered in pages: the later pages come from this one
    // query, so a period written meanwhile shifts no row, and the query runs once.
    struct ReadSnapshot {
        std::int64_t from_ms = 0;
        std::int64_t to_ms = 0;
        PeriodsRead periods;
    };
    std::optional<ReadSnapshot> m_snapshot;
};

// Reads the name of the read's task `i` when the read left the names in the file
// (`HistoryStore::task_name`): nothing when the stored name is refused.
using TaskNameReader
    = std::function<std::expected<std::optional<std::string>, std::string>(std::size_t)>;

// The answer to a read of `periods` from row `skip` on: {"periods":[...],
// "tasks":[{"id","name"}...],"notice":text|null,"noticeId":id|null,"next":row|null}.
// Each task (id and name) is sent once and named by its index in "tasks"; "next" is
// where to ask again. Only the names this answer carries are read; a period whose task's
// name is refused is left out. Fails when a name cannot be read.
std::expected<nlohmann::json, std::string> periods_answer(const PeriodsRead& periods,
    std::size_t skip, const std::optional<HistoryNotice>& notice, const TaskNameReader& read_name);

// The same for a read that holds its names.
nlohmann::json periods_json(
    const PeriodsRead& periods, std::size_t skip, const std::optional<HistoryNotice>& notice);

} // namespace fokusari::core
