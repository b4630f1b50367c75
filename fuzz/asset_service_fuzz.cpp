// SPDX-License-Identifier: MIT
// Request URL text -> answer. Besides not crashing, every answer must be the intact
// plain bytes of some entry (never of a damaged one), carry the app origin, and any
// warning line must stay one printable line.

#include "fokusari/core/asset_service.hpp"
#include "test_bundle.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using fokusari::core::AssetService;
using fokusari::core::testing::brotli;
using fokusari::core::testing::TestBundle;

constexpr std::string_view origin = "fokusari://app";

struct Plain {
    const char* key;
    std::string bytes;
};

const Plain intact[] = {
    { "/index.html", "<!DOCTYPE html><html><body>index</body></html>" },
    { "/404.html", "<!doctype html>\n<title>404</title>" },
    { "/sounds/end.mp3", "ID3\x04\0\0\0\0\0\0end-sound"s },
    { "/sounds/start.m4a",
        "\0\0\0\x1C"
        "ftypM4A \0\0\0\0M4A isom"s },
    { "/favicon.ico", "\0\0\x01\0\x01\0ico"s },
    { "/static/app.js", "(()=>{})();" },
    { "/static/app.css", "body{margin:0}" },
    { "/icon.svg", "<?xml version=\"1.0\"?><svg/>" },
    { "/docs/index.html", "<!DOCTYPE html>docs" },
};

const TestBundle& bundle()
{
    static const TestBundle b = [] {
        TestBundle made;
        for (const auto& entry : intact)
            made.add(entry.key, entry.bytes);
        // Damaged data must never be served: garbage, a cut-off stream, a stream with
        // trailing bytes, and one that decodes to fewer bytes than recorded.
        made.add_raw("/corrupt.js", { 0x1B, 0xFF, 0x00, 0x42, 0x13, 0x37 }, 64);
        std::string long_text(5000, 'z');
        auto cut = brotli(long_text + "tail");
        cut.resize(cut.size() / 2);
        made.add_raw("/truncated.css", std::move(cut), long_text.size() + 4);
        auto trailing = brotli("trailing");
        trailing.push_back(0x00);
        made.add_raw("/trailing.js", std::move(trailing), 8);
        made.add_raw("/short.js", brotli("abc"), 7);
        return made;
    }();
    return b;
}

bool is_intact_plain(const std::string& body)
{
    for (const auto& entry : intact)
        if (entry.bytes == body)
            return true;
    return false;
}

void check(const AssetService& service, std::string_view url)
{
    auto answer = service.answer(url);
    // "/index.html" is intact, so every request has an answer.
    if (!answer || answer->status != 200 || answer->allow_origin != origin
        || answer->content_type.empty() || !is_intact_plain(answer->body))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const AssetService service(
        bundle().bundle(), std::string(origin), [](std::string_view line) {
            for (char c : line) {
                auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7F)
                    std::abort();
            }
        });
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // As a whole URL (other origins, schemes, garbage) and as a path under the origin,
    // where the lookup rules do their work.
    check(service, text);
    check(service, std::string(origin) + std::string(text));
    return 0;
}
