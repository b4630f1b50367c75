// SPDX-License-Identifier: MIT
#include "fokusari/core/language_choice.hpp"

#include <algorithm>

namespace fokusari::core {

namespace {

    // Works out which languages apply to a choice of "en", "system" or a tag such as "de-DE".
    // parse_language_choice admits only those forms; web_languages and host_catalogue_language
    // take a choice without checking its form again. For "system" both rest on the same ordered
    // tags made from the system's locale names: one returns them, the other matches them against
    // the available catalogues.
    bool all_of_range(std::string_view text, char low, char high)
    {
        return !text.empty()
            && std::ranges::all_of(text, [=](char c) { return c >= low && c <= high; });
    }

    // Two or three small letters, then optionally a dash and two capitals: "gsw" and "pt-BR" pass,
    // "de-de" and "zh-Hans" do not.
    bool is_tag(std::string_view text)
    {
        auto dash = text.find('-');
        auto language = text.substr(0, dash);
        if (language.size() < 2 || language.size() > 3 || !all_of_range(language, 'a', 'z'))
            return false;
        if (dash == std::string_view::npos)
            return true;
        auto region = text.substr(dash + 1);
        return region.size() == 2 && all_of_range(region, 'A', 'Z');
    }

    // "de_DE" as "de-DE"; names with a codeset or modifier, and "C", give nothing, since
    // the same language comes again without them.
    std::optional<std::string> tag_of_locale_name(std::string_view name)
    {
        if (name.find_first_of(".@") != std::string_view::npos)
            return std::nullopt;
        std::string tag(name);
        std::ranges::replace(tag, '_', '-');
        if (!is_tag(tag))
            return std::nullopt;
        return tag;
    }

    std::string lower(std::string_view text)
    {
        std::string result(text);
        std::ranges::transform(result, result.begin(),
            [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return result;
    }

    std::string_view language_of(std::string_view tag) { return tag.substr(0, tag.find('-')); }
    bool has_region(std::string_view tag) { return tag.find('-') != std::string_view::npos; }

} // namespace

std::optional<std::string> parse_language_choice(std::string_view text)
{
    // Only one newline is dropped, before the size is measured: "de\n" gives "de", "de\n\n" gives
    // nothing.
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.size() > max_language_choice_bytes)
        return std::nullopt;
    if (text == "en" || text == "system" || is_tag(text))
        return std::string(text);
    return std::nullopt;
}

std::vector<std::string> web_languages(
    std::string_view choice, const std::vector<std::string>& system_names)
{
    if (choice == "en")
        return {};
    if (choice != "system")
        return { std::string(choice) };
    std::vector<std::string> tags;
    for (const auto& name : system_names) {
        auto tag = tag_of_locale_name(name);
        // The first appearance keeps its place: "de_DE.UTF-8", "de_DE", "de" give "de-DE", "de".
        if (tag && std::ranges::find(tags, *tag) == tags.end())
            tags.push_back(std::move(*tag));
    }
    return tags;
}

std::optional<std::string> host_catalogue_language(std::string_view choice,
    const std::vector<std::string>& system_names, const std::vector<std::string>& available)
{
    // A named language must match an available one exactly; "de-AT" does not fall back to "de"
    // here.
    if (choice != "system") {
        if (std::ranges::find(available, choice) != available.end())
            return std::string(choice);
        return std::nullopt;
    }
    for (const auto& tag : web_languages(choice, system_names)) {
        auto wanted = lower(tag);
        // English ends the search, since the source texts are English already: "en-GB" before "de"
        // gives nothing even when "de" is available.
        if (language_of(wanted) == "en")
            return std::nullopt;
        auto exact = std::ranges::find_if(
            available, [&](const std::string& have) { return lower(have) == wanted; });
        if (exact != available.end())
            return *exact;
        // One side must lack a region: "de-AT" accepts "de", and "de" accepts "de-DE", but "de-AT"
        // does not accept "de-DE".
        auto near = std::ranges::find_if(available, [&](const std::string& have) {
            return language_of(lower(have)) == language_of(wanted)
                && (!has_region(have) || !has_region(wanted));
        });
        if (near != available.end())
            return *near;
    }
    return std::nullopt;
}

} // namespace fokusari::core
