// SPDX-License-Identifier: MIT
#pragma once

#include "platform/glib_ptr.hpp"

#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace fokusari::platform {

// One GTK native file chooser at a time, modal over a window that may go away first.
// Answers the chosen path, or nothing, once, and never after it has been destroyed.
class NativeFileChooser {
public:
    using Chosen = std::function<void(std::optional<std::filesystem::path>)>;

    NativeFileChooser(GtkWindow* parent, std::string title);
    ~NativeFileChooser();
    NativeFileChooser(const NativeFileChooser&) = delete;
    NativeFileChooser& operator=(const NativeFileChooser&) = delete;

    // `prepare` sets the chooser up (filters, folder, name) before it shows. With no
    // window left, or a chooser already open, answers nothing at once.
    void show(GtkFileChooserAction action, const char* accept_label,
        const std::function<void(GtkFileChooser*)>& prepare, Chosen chosen);

private:
    static void on_response(GtkNativeDialog*, gint response, gpointer self);
    void forget_dialog();

    GtkWindow* m_parent; // weak: cleared when the window goes away
    std::string m_title;
    GObjectPtr<GtkFileChooserNative> m_dialog;
    Chosen m_chosen;
};

} // namespace fokusari::platform
