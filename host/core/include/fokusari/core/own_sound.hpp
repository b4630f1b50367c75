// SPDX-License-Identifier: MIT
#pragma once

// A sound file the user chose for a cue, kept as a copy in the data folder under a name
// the host makes (own-<16 hex digits>.<kind>), so that nothing the page sends is ever a
// path: the page names a copy, and only a name of that form is read or removed.
//
// The copy is refused, with a message the user reads, when the chosen file cannot be
// read or is no longer there, is not a regular file (a folder, a device, a pipe), is
// empty, is larger than 20 MB, or does not begin as an Ogg, FLAC, WAV, MP3 or AAC/M4A
// file does. Whether it decodes, and how long it plays, is for the decoder to say.

#include "fokusari/core/asset_service.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

inline constexpr std::uintmax_t own_sound_max_bytes = 20'000'000;

// Whether the host could have made this name: the only names it reads or removes.
bool is_own_sound_name(std::string_view name);

// Copies `chosen` into `folder` (created when missing) as own-<random_hex>.<kind>, and
// answers that name; `random_hex` must be 16 lowercase hex digits. On failure nothing is
// left in the folder and the answer is the message to show.
std::expected<std::string, std::string> import_own_sound(const std::filesystem::path& chosen,
    const std::filesystem::path& folder, std::string_view random_hex);

// The bytes of a copy made by import_own_sound, or why not (a bad name, gone, unreadable).
std::expected<std::string, std::string> read_own_sound(
    const std::filesystem::path& folder, std::string_view name);

// The page plays a copy from the app origin at /own-sounds/<name>. The answer to such a
// request URL (404 for a name the host did not make, or a copy that is gone or
// unreadable); nullopt for any other URL, which the bundle answers.
std::optional<AssetResponse> own_sound_answer(
    std::string_view url, std::string_view origin, const std::filesystem::path& folder);

// Removes a copy; a bad name or a missing file is no error worth telling.
void remove_own_sound(const std::filesystem::path& folder, std::string_view name);

} // namespace fokusari::core
