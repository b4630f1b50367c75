// SPDX-License-Identifier: MIT
#include "platform/gtk_save_dialog.hpp"

#include "fokusari/core/host_text.hpp"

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
    : m_chooser(parent, std::move(title))
{
}

void GtkSaveDialog::choose(const std::string& suggested_name,
    std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    m_chooser.show(
        GTK_FILE_CHOOSER_ACTION_SAVE, core::tr("_Save").c_str(),
        [&suggested_name](GtkFileChooser* chooser) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
            gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
            GtkFileFilter* filter = gtk_file_filter_new(); // owned by the chooser
            gtk_file_filter_set_name(filter, "CSV");
            gtk_file_filter_add_mime_type(filter, "text/csv");
            gtk_file_filter_add_pattern(filter, "*.csv");
            gtk_file_chooser_add_filter(chooser, filter);
        },
        std::move(chosen));
}

} // namespace fokusari::platform
