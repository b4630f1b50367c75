// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/history_service.hpp"
#include "platform/glib_ptr.hpp"

#include <gtk/gtk.h>

namespace fokusari::platform {

// GTK's file chooser in save mode, modal over the window; it asks before replacing a
// file. Answers asynchronously and never after it has been destroyed.
class GtkSaveDialog final : public core::SaveDialog {
public:
    GtkSaveDialog(GtkWindow* parent, std::string title);
    ~GtkSaveDialog() override;
    GtkSaveDialog(const GtkSaveDialog&) = delete;
    GtkSaveDialog& operator=(const GtkSaveDialog&) = delete;

    void choose(const std::string& suggested_name,
        std::function<void(std::optional<std::filesystem::path>)> chosen) override;

private:
    // Where the dialog opens.
    static std::string start_folder();
    static void on_response(GtkNativeDialog*, gint response, gpointer self);
    void forget_dialog();

    GtkWindow* m_parent; // weak: cleared when the window goes away
    std::string m_title;
    GObjectPtr<GtkFileChooserNative> m_dialog;
    std::function<void(std::optional<std::filesystem::path>)> m_chosen;
};

} // namespace fokusari::platform
