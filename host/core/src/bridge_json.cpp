// SPDX-License-Identifier: MIT
#include "fokusari/core/bridge_json.hpp"

#include "fokusari/core/hex_digit.hpp"

namespace fokusari::core {
namespace {

    using json = nlohmann::json;

    // Callers pass fixed words for `what`, so a reason names the field but never repeats its
    // value, which may be a password.
    std::string field_error(const char* key, const char* what)
    {
        return std::string("invalid `") + key + "`: " + what;
    }

    std::string missing(const char* key) { return std::string("missing field `") + key + "`"; }

    // The code unit of a `\uXXXX` escape starting at `at` (the backslash), or -1.
    int escaped_unit(std::string_view text, std::size_t at)
    {
        // The length is checked first because the caller also asks about the place right after an
        // escape, which may lie at or past the end of the text.
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
            return -1;
        int unit = 0;
        for (std::size_t i = at + 2; i < at + 6; ++i) {
            int digit = hex_value(text[i]);
            if (digit < 0)
                return -1;
            // Four digits at 4 bits each stay within 0xFFFF: d, 8, 3, d give 0xD83D.
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // The -1 of escaped_unit lies in neither range, so it needs no test of its own.
    bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::expected<std::int64_t, std::string> integer_field(
    const json& object, const char* key, std::int64_t low, std::int64_t high)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::unexpected(missing(key));
    if (!it->is_number_integer())
        return std::unexpected(field_error(key, "expected an integer"));
    if (it->is_number_unsigned()) {
        // Compared unsigned: a value past INT64_MAX must not wrap into range.
        auto value = it->get<std::uint64_t>();
        // A negative `high` refuses every unsigned value here; cast to unsigned it would become a
        // huge bound that lets them through. A `low` of zero or less needs no test.
        if (high < 0 || value > static_cast<std::uint64_t>(high)
            || (low > 0 && value < static_cast<std::uint64_t>(low)))
            return std::unexpected(field_error(key, "out of range"));
        return static_cast<std::int64_t>(value);
    }
    // The parser stores non-negative integers as unsigned, so from parsed text only negative ones
    // get this far.
    auto value = it->get<std::int64_t>();
    if (value < low || value > high)
        return std::unexpected(field_error(key, "out of range"));
    return value;
}

std::expected<std::optional<std::string>, std::string> optional_text_field(
    const json& object, const char* key, std::size_t max_bytes)
{
    auto it = object.find(key);
    // An explicit null counts the same as an absent field.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        return std::unexpected(field_error(key, "expected a string"));
    const auto& text = it->get_ref<const std::string&>();
    // Counts bytes of UTF-8, not characters; a text of exactly `max_bytes` passes.
    if (text.size() > max_bytes)
        return std::unexpected(field_error(key, "too long"));
    return text;
}

std::expected<std::string, std::string> text_field(
    const json& object, const char* key, std::size_t max_bytes)
{
    auto text = optional_text_field(object, key, max_bytes);
    if (!text)
        return std::unexpected(std::move(text.error()));
    // Reached for a null as well as for an absent field; both are reported as missing.
    if (!*text)
        return std::unexpected(missing(key));
    return std::move(**text);
}

std::string replace_lone_surrogate_escapes(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    // In JSON every backslash starts an escape inside a string, so stepping over each
    // escape whole keeps "\\ud800" (an escaped backslash) from being taken for one.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        int unit = escaped_unit(text, i);
        if (unit < 0) {
            ++i; // a two-character escape, or a malformed one the parser will refuse
            continue;
        }
        if (is_high(unit) && is_low(escaped_unit(text, i + 6))) {
            // A valid pair is 12 characters, 11 here and one from the loop, and stays in the text
            // as it was.
            i += 11;
            continue;
        }
        if (is_high(unit) || is_low(unit)) {
            out.append(text.substr(copied, i - copied));
            out += "\\ufffd";
            copied = i + 6;
        }
        i += 5;
    }
    // Any replacement moves `copied` to at least 6, so zero means the text had no lone surrogate.
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

std::string json_text(const json& argument)
{
    // Writes ASCII only, so U+2028 and the like arrive in the script as escapes; ill-formed UTF-8
    // is replaced where dump would otherwise throw.
    return argument.dump(-1, ' ', true, json::error_handler_t::replace);
}

std::string reply_script(const BridgeReply& reply)
{
    auto name = "_" + std::to_string(reply.function);
    // For function 7 and the argument true this calls window["_7"](true), and does nothing when
    // the page no longer has a function there.
    return "(function(f){if(typeof f===\"function\")f(" + json_text(reply.argument)
        + ");})(window[\"" + name + "\"]);";
}

} // namespace fokusari::core
