// SPDX-License-Identifier: MIT
#include "platform/gtk_open_dialog.hpp"

#include "fokusari/core/host_text.hpp"

#include <fstream>
#include <string>

namespace fokusari::platform {

// Asks for an audio file and hands the answer to a callback, in two ways. GtkOpenDialog goes
// through NativeFileChooser and answers when the user does. PickedFile reads the path from a file
// and answers before choose() returns, so a caller must cope with both timings.
GtkOpenDialog::GtkOpenDialog(GtkWindow* parent, std::string title)
    : m_chooser(parent, std::move(title))
{
}

void GtkOpenDialog::choose(std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    m_chooser.show(
        GTK_FILE_CHOOSER_ACTION_OPEN, core::tr("_Open").c_str(),
        [](GtkFileChooser* chooser) {
            gtk_file_chooser_set_local_only(chooser, TRUE);
            GtkFileFilter* filter = gtk_file_filter_new(); // owned by the chooser
            gtk_file_filter_set_name(
                filter, core::tr("Audio (Ogg, Opus, FLAC, WAV, MP3, AAC)").c_str());
            for (const char* type : { "audio/ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg",
                     "audio/flac", "audio/x-flac", "audio/x-wav", "audio/wav", "audio/mpeg",
                     "audio/aac", "audio/mp4" })
                gtk_file_filter_add_mime_type(filter, type);
            // A file is listed when its type or its name matches, so the patterns still catch
            // audio whose MIME type is not in the list above.
            for (const char* pattern :
                { "*.ogg", "*.oga", "*.opus", "*.flac", "*.wav", "*.mp3", "*.aac", "*.m4a" })
                gtk_file_filter_add_pattern(filter, pattern);
            gtk_file_chooser_add_filter(chooser, filter);
        },
        std::move(chosen));
}

void PickedFile::choose(std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    // Just the first line counts: "a.ogg" followed by other lines picks a.ogg.
    std::ifstream in(m_pick_file);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) {
        chosen(std::nullopt);
        return;
    }
    chosen(std::filesystem::path(line));
}

} // namespace fokusari::platform
