// SPDX-License-Identifier: MIT
#pragma once

// Instants as text through strftime, in UTC or the local zone.

#include <cstdint>
#include <string>

namespace fokusari::core {

enum class TimeZone { Utc, Local };

// `format` is a strftime format of the program's own; an instant the C library cannot
// break down (past its years) gives an empty text.
std::string format_time(std::int64_t seconds_since_1970, const char* format, TimeZone zone);

} // namespace fokusari::core
