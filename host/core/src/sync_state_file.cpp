// SPDX-License-Identifier: MIT
#include "fokusari/core/sync_state_file.hpp"

#include "fokusari/core/file_replacement.hpp"

#include <fstream>
#include <iterator>

namespace fokusari::core {

namespace {

    // Keeps the sync state on disk as one JSON file. Loading a missing file gives neither a state
    // nor a problem, so a first run is no error. Content that is too big, not JSON or out of
    // bounds is renamed with ".damaged" added, which frees the path for the next save; the caller
    // then gets the problem's text and no state. A failed rename does not alter that answer.
    // Saving hands the whole dump to replace_file.
    LoadedSyncState set_aside(const std::filesystem::path& file, std::string problem)
    {
        std::error_code ignored;
        auto aside = file;
        aside += ".damaged";
        std::filesystem::rename(file, aside, ignored);
        return { std::nullopt, std::move(problem) };
    }

} // namespace

LoadedSyncState load_sync_state(const std::filesystem::path& file)
{
    std::error_code error;
    auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        return {};
    if (!std::filesystem::is_regular_file(status))
        return { std::nullopt, "the sync state is not a file" };
    auto size = std::filesystem::file_size(file, error);
    if (error || size > max_sync_state_bytes)
        return set_aside(file, "the sync state file is too large");
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return { std::nullopt, "the sync state file could not be read" };
    // With exceptions turned off, a syntax error comes back as a discarded value.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return set_aside(file, "the sync state file is not JSON");
    auto state = sync_state_from_json(json);
    if (!state)
        return set_aside(file, state.error());
    return { std::move(*state), std::nullopt };
}

std::expected<void, std::string> save_sync_state(
    const std::filesystem::path& file, const SyncState& state)
{
    return replace_file(file, sync_state_json(state).dump());
}

} // namespace fokusari::core
