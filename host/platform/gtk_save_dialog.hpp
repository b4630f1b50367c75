// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/history_service.hpp"
#include "platform/native_file_chooser.hpp"

#include <gtk/gtk.h>

namespace fokusari::platform {

// GTK's file chooser in save mode, modal over the window; it asks before replacing a
// file. Answers asynchronously and never after it has been destroyed.
class GtkSaveDialog final : public core::SaveDialog {
public:
    GtkSaveDialog(GtkWindow* parent, std::string title);

    void choose(const std::string& suggested_name,
        std::function<void(std::optional<std::filesystem::path>)> chosen) override;

private:
    // Where the dialog opens.
    static std::string start_folder();

    NativeFileChooser m_chooser;
};

} // namespace fokusari::platform
