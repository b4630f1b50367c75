// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/sounds_service.hpp"
#include "platform/glib_ptr.hpp"

#include <gtk/gtk.h>

namespace fokusari::platform {

// GTK's file chooser opening one audio file, modal over the window. Answers
// asynchronously and never after it has been destroyed.
class GtkOpenDialog final : public core::OpenDialog {
public:
    GtkOpenDialog(GtkWindow* parent, std::string title);
    ~GtkOpenDialog() override;
    GtkOpenDialog(const GtkOpenDialog&) = delete;
    GtkOpenDialog& operator=(const GtkOpenDialog&) = delete;

    void choose(std::function<void(std::optional<std::filesystem::path>)> chosen) override;

private:
    static void on_response(GtkNativeDialog*, gint response, gpointer self);
    void forget_dialog();

    GtkWindow* m_parent; // weak: cleared when the window goes away
    std::string m_title;
    GObjectPtr<GtkFileChooserNative> m_dialog;
    std::function<void(std::optional<std::filesystem::path>)> m_chosen;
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
