// SPDX-License-Identifier: MIT
#include "fokusari/core/app_origin.hpp"

namespace fokusari::core {

std::optional<std::string_view> below_app_origin(std::string_view uri, std::string_view origin)
{
    if (origin.empty() || !uri.starts_with(origin))
        return std::nullopt;
    std::string_view rest = uri.substr(origin.size());
    // "fokusari://apple" and "fokusari://app.evil" start with "fokusari://app" too.
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
        return std::nullopt;
    return rest;
}

} // namespace fokusari::core
