// SPDX-License-Identifier: MIT
#include "platform/language_file.hpp"

#include "fokusari/core/host_catalogues.hpp"
#include "fokusari/core/host_text.hpp"
#include "fokusari/core/language_choice.hpp"
#include "platform/glib_ptr.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <glib/gstdio.h>
#include <iostream>
#include <vector>

namespace fokusari::platform {
namespace {

    std::string file_path(const std::string& data_folder)
    {
        GCharPtr path(g_build_filename(
            data_folder.c_str(), std::string(core::language_file_name).c_str(), nullptr));
        return path.get();
    }

    // The host's own texts in the chosen language; they stay English without a catalogue
    // for it (English itself, the pseudo-language, a system language there is none for).
    void use_host_language(const std::string& choice, const std::vector<std::string>& system_names)
    {
        std::vector<std::string> available;
        for (const auto& catalogue : core::host_catalogues())
            available.emplace_back(catalogue.language);
        auto language = core::host_catalogue_language(choice, system_names, available);
        if (!language)
            return;
        for (const auto& catalogue : core::host_catalogues()) {
            if (catalogue.language != *language)
                continue;
            auto parsed = core::MessageCatalogue::parse(catalogue.bytes);
            if (parsed)
                core::use_host_catalogue(std::move(*parsed));
            else
                std::cerr << "Fokusari: the catalogue " << *language
                          << " cannot be read: " << parsed.error() << "\n";
            return;
        }
    }

} // namespace

std::optional<std::string> read_language_choice(const std::string& data_folder)
{
    std::ifstream file(file_path(data_folder), std::ios::binary);
    if (!file)
        return std::nullopt;
    // One byte more than a choice and its newline: a longer file is not a choice.
    std::string text(core::max_language_choice_bytes + 2, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    auto choice = core::parse_language_choice(text);
    if (!choice)
        std::cerr << "Fokusari: the stored language is not one; English is used\n";
    return choice;
}

void store_language_choice(const std::string& data_folder, const std::string& choice)
{
    auto path = file_path(data_folder);
    // English is the engine left as it is, as if nothing had ever been chosen.
    if (choice == "en") {
        if (g_remove(path.c_str()) != 0 && errno != ENOENT)
            std::cerr << "Fokusari: the stored language could not be removed: "
                      << std::strerror(errno) << "\n";
        return;
    }
    auto text = choice + "\n";
    GError* raw_error = nullptr;
    // Written to a new file and renamed over the old one: a crash leaves one or the other.
    if (!g_file_set_contents(
            path.c_str(), text.c_str(), static_cast<gssize>(text.size()), &raw_error)) {
        GErrorPtr error(raw_error);
        std::cerr << "Fokusari: the language could not be stored: " << error->message << "\n";
    }
}

void apply_language_choice(WebKitWebContext* context, const std::string& data_folder)
{
    auto choice = read_language_choice(data_folder);
    if (!choice)
        return;
    std::vector<std::string> system_names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name)
        system_names.emplace_back(*name);
    use_host_language(*choice, system_names);
    auto languages = core::web_languages(*choice, system_names);
    if (languages.empty())
        return;
    std::vector<const gchar*> list;
    for (const auto& language : languages)
        list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

} // namespace fokusari::platform
