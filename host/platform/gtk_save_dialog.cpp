// SPDX-License-Identifier: MIT
#include "platform/gtk_save_dialog.hpp"

namespace fokusari::platform {

std::string GtkSaveDialog::start_folder()
{
    // Documents when the desktop names one that exists; else the home folder, never the
    // folder the program happened to be started from.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR))
        return documents;
    return g_get_home_dir();
}

GtkSaveDialog::GtkSaveDialog(GtkWindow* parent, std::string title)
    : m_parent(parent)
    , m_title(std::move(title))
{
    g_object_add_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

GtkSaveDialog::~GtkSaveDialog()
{
    forget_dialog();
    if (m_parent)
        g_object_remove_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

void GtkSaveDialog::forget_dialog()
{
    if (!m_dialog)
        return;
    g_signal_handlers_disconnect_by_data(m_dialog.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(m_dialog.get()));
    m_dialog.reset();
}

void GtkSaveDialog::choose(const std::string& suggested_name,
    std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    if (!m_parent || m_dialog) {
        chosen(std::nullopt);
        return;
    }
    m_chosen = std::move(chosen);
    m_dialog = adopt(gtk_file_chooser_native_new(
        m_title.c_str(), m_parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
    auto* chooser = GTK_FILE_CHOOSER(m_dialog.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
    GtkFileFilter* filter = gtk_file_filter_new(); // owned by the chooser
    gtk_file_filter_set_name(filter, "CSV");
    gtk_file_filter_add_mime_type(filter, "text/csv");
    gtk_file_filter_add_pattern(filter, "*.csv");
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_dialog.get()), TRUE);
    g_signal_connect(m_dialog.get(), "response", G_CALLBACK(on_response), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_dialog.get()));
}

void GtkSaveDialog::on_response(GtkNativeDialog*, gint response, gpointer data)
{
    auto* self = static_cast<GtkSaveDialog*>(data);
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

} // namespace fokusari::platform
