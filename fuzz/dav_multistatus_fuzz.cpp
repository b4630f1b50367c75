// SPDX-License-Identifier: MIT
// A server's answer read as a WebDAV multistatus. Besides not crashing: every value
// handed on is within its bound.

#include "fokusari/core/dav_multistatus.hpp"
#include "require.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace fokusari::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto answer = decode_multistatus(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer)
        return 0;
    require(answer->responses.size() <= max_multistatus_responses);
    for (const auto& response : answer->responses) {
        require(!response.href.empty() && response.href.size() <= max_href_bytes);
        require(!response.calendar_data || response.calendar_data->size() <= 1024 * 1024);
        require(!response.etag || response.etag->size() <= 4096);
        (void)response.takes_tasks();
    }
    return 0;
}
