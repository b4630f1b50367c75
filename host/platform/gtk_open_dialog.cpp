// SPDX-License-Identifier: MIT
#include "platform/gtk_open_dialog.hpp"

#include <fstream>
#include <string>

namespace fokusari::platform {

GtkOpenDialog::GtkOpenDialog(GtkWindow* parent, std::string title)
    : m_parent(parent)
    , m_title(std::move(title))
{
    g_object_add_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

GtkOpenDialog::~GtkOpenDialog()
{
    forget_dialog();
    if (m_parent)
        g_object_remove_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

void GtkOpenDialog::forget_dialog()
{
    if (!m_dialog)
        return;
    g_signal_handlers_disconnect_by_data(m_dialog.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(m_dialog.get()));
    m_dialog.reset();
}

void GtkOpenDialog::choose(std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    if (!m_parent || m_dialog) {
        chosen(std::nullopt);
        return;
    }
    m_chosen = std::move(chosen);
    m_dialog = adopt(gtk_file_chooser_native_new(
        m_title.c_str(), m_parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel"));
    auto* chooser = GTK_FILE_CHOOSER(m_dialog.get());
    gtk_file_chooser_set_local_only(chooser, TRUE);
    GtkFileFilter* filter = gtk_file_filter_new(); // owned by the chooser
    gtk_file_filter_set_name(filter, "Audio (Ogg, Opus, FLAC, WAV, MP3, AAC)");
    for (const char* type : { "audio/ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/flac",
             "audio/x-flac", "audio/x-wav", "audio/wav", "audio/mpeg", "audio/aac", "audio/mp4" })
        gtk_file_filter_add_mime_type(filter, type);
    for (const char* pattern :
        { "*.ogg", "*.oga", "*.opus", "*.flac", "*.wav", "*.mp3", "*.aac", "*.m4a" })
        gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_dialog.get()), TRUE);
    g_signal_connect(m_dialog.get(), "response", G_CALLBACK(on_response), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_dialog.get()));
}

void GtkOpenDialog::on_response(GtkNativeDialog*, gint response, gpointer data)
{
    auto* self = static_cast<GtkOpenDialog*>(data);
    std::optional<std::filesystem::path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self->m_dialog.get())));
        if (name)
            path = std::filesystem::path(name.get());
    }
    auto chosen = std::move(self->m_chosen);
    self->forget_dialog();
    chosen(std::move(path));
}

void PickedFile::choose(std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    std::ifstream in(m_pick_file);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) {
        chosen(std::nullopt);
        return;
    }
    chosen(std::filesystem::path(line));
}

} // namespace fokusari::platform
