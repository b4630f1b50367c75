// SPDX-License-Identifier: MIT
#include "fokusari/core/time_text.hpp"

#include <ctime>

namespace fokusari::core {

// Turns a count of seconds since 1970 into text by a strftime pattern, in UTC or local time, and
// returns an empty string if the conversion fails or the text exceeds 95 characters.
std::string format_time(std::int64_t seconds_since_1970, const char* format, TimeZone zone)
{
    auto seconds = static_cast<std::time_t>(seconds_since_1970);
    std::tm parts {};
    bool ok = zone == TimeZone::Utc ? gmtime_r(&seconds, &parts) != nullptr
                                    : localtime_r(&seconds, &parts) != nullptr;
    char text[96];
    if (!ok || std::strftime(text, sizeof text, format, &parts) == 0)
        return {};
    return text;
}

} // namespace fokusari::core
