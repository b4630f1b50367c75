// SPDX-License-Identifier: MIT
#pragma once

// The texts the host shows itself (notification buttons, the panel's menu, dialog
// titles, the reasons and notices it sends the page), in the language chosen for the
// program. Each is written in English as its own key: tr("Start break") in code, and
// N_("...") where a table only names a text that tr() translates where it is shown.
// The template's extraction looks for both.

#include "fokusari/core/message_catalogue.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#define N_(text) text

namespace fokusari::core {

// The catalogue every tr() reads from now on; nothing is English. Set once at the start,
// before any other thread could read it.
void use_host_catalogue(std::optional<MessageCatalogue> catalogue);

// The text in the chosen language, the English source when the catalogue lacks it.
std::string tr(std::string_view source);

// The same, with each `{name}` filled by its value (a value's own braces are not filled).
using TextValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string tr(std::string_view source, TextValues values);

} // namespace fokusari::core
