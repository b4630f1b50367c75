// SPDX-License-Identifier: MIT
#pragma once

// The language the page speaks, as the host learns it: the page reports the user's
// choice, the host keeps it in a small file of the data folder and, at the next start,
// tells the web engine, so that navigator.language, Intl and the page's texts agree.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fokusari::core {

inline constexpr std::string_view language_file_name = "language";
// The longest choice is a tag like "pt-BR"; anything much longer is not one.
inline constexpr std::size_t max_language_choice_bytes = 16;

// "en" (the default: the engine is left as it is), "system", or a language tag of the
// form "de" or "pt-BR". A single trailing newline is allowed; anything else is refused.
std::optional<std::string> parse_language_choice(std::string_view text);

// The languages to hand the engine for a valid choice: none for "en", the system's
// (from the locale names, most wanted first, "de_DE.UTF-8" read as "de-DE") for
// "system", else the tag itself.
std::vector<std::string> web_languages(
    std::string_view choice, const std::vector<std::string>& system_names);

// Which of the host's catalogues (`available`, tags like "pt-BR") speaks a valid choice,
// by the page's own rule so both halves speak one language: none for "en" and for a tag
// without a catalogue (the pseudo-language "en-XA" among them); for "system", the first
// of the system's languages that has one, exactly or by its language alone ("de-AT"
// finds "de", "pt" finds "pt-BR", "zh-TW" does not find "zh-CN"), and none when an
// English comes first.
std::optional<std::string> host_catalogue_language(std::string_view choice,
    const std::vector<std::string>& system_names, const std::vector<std::string>& available);

} // namespace fokusari::core
