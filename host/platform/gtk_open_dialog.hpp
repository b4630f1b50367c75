// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/sounds_service.hpp"
#include "platform/native_file_chooser.hpp"

#include <gtk/gtk.h>

namespace fokusari::platform {

// GTK's file chooser opening one audio file, modal over the window. Answers
// asynchronously and never after it has been destroyed.
class GtkOpenDialog final : public core::OpenDialog {
public:
    GtkOpenDialog(GtkWindow* parent, std::string title);

    void choose(std::function<void(std::optional<std::filesystem::path>)> chosen) override;

private:
    NativeFileChooser m_chooser;
};

// The automation build's stand-in for the file chooser: the end-to-end tests write the
// path to "pick" in `pick_file` before they press the button; a missing file cancels.
class PickedFile final : public core::OpenDialog {
public:
    explicit PickedFile(std::filesystem::path pick_file)
        : m_pick_file(std::move(pick_file))
    {
    }
    void choose(std::function<void(std::optional<std::filesystem::path>)> chosen) override;

private:
    std::filesystem::path m_pick_file;
};

} // namespace fokusari::platform
