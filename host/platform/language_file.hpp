// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace fokusari::platform {

// The page's language choice kept in `<data folder>/language`: written when the page
// reports a choice, read at the start. The file is outside input: it is read up to a
// few bytes and checked; anything else counts as no choice. English removes the file.
std::optional<std::string> read_language_choice(const std::string& data_folder);
void store_language_choice(const std::string& data_folder, const std::string& choice);

// Tells the engine the chosen language (for "system", the locale's languages), so
// navigator.language and Intl follow it; with no choice or English it is left as it is.
// The host's own texts take the same language from then on.
void apply_language_choice(WebKitWebContext* context, const std::string& data_folder);

} // namespace fokusari::platform
