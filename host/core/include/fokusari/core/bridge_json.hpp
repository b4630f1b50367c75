// SPDX-License-Identifier: MIT
#pragma once

// JSON at the bridge's two edges: reading fields of the page's untrusted messages,
// and turning the host's answers into the script that delivers them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fokusari::core {

// A whole number in [low, high]; 1.5, "15" or a missing key are refused with a reason
// naming the key, never rounded or converted.
std::expected<std::int64_t, std::string> integer_field(
    const nlohmann::json& object, const char* key, std::int64_t low, std::int64_t high);

// A text of at most `max_bytes` bytes of UTF-8.
std::expected<std::string, std::string> text_field(
    const nlohmann::json& object, const char* key, std::size_t max_bytes);

// As `text_field`, but absent or null is "not given".
std::expected<std::optional<std::string>, std::string> optional_text_field(
    const nlohmann::json& object, const char* key, std::size_t max_bytes);

// The message text with every `\u` escape of a lone UTF-16 surrogate (which JSON.stringify
// writes for a malformed string, and the parser refuses) replaced by U+FFFD, so such a
// message is still read and answered. Other text is returned unchanged.
std::string replace_lone_surrogate_escapes(std::string_view text);

// One answer for the page: call page function `_<function>` with `argument`.
struct BridgeReply {
    std::uint32_t function = 0;
    nlohmann::json argument;

    bool operator==(const BridgeReply&) const = default;
};

// `argument` as the host writes it into script: ASCII only (non-ASCII as \u escapes,
// so the script does not depend on how the engine reads its bytes), and text that is
// not UTF-8 (a hand-edited file) replaced rather than breaking the answer.
std::string json_text(const nlohmann::json& argument);

// The script run in the page to deliver a reply; built only from the validated id and
// the JSON above. A page that reloaded meanwhile simply has no function.
std::string reply_script(const BridgeReply& reply);

} // namespace fokusari::core
