// SPDX-License-Identifier: MIT
#include "platform/native_file_chooser.hpp"

#include "fokusari/core/host_text.hpp"

namespace fokusari::platform {

// Puts up a native GTK file dialog and passes the result to one callback. show() keeps the
// callback and the dialog as members, on_response() reads the path and then clears both. The
// filled m_dialog is also the mark that a chooser is open. Destroying the object takes the dialog
// down without calling the callback.
NativeFileChooser::NativeFileChooser(GtkWindow* parent, std::string title)
    : m_parent(parent)
    , m_title(std::move(title))
{
    g_object_add_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

NativeFileChooser::~NativeFileChooser()
{
    forget_dialog();
    if (m_parent)
        g_object_remove_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

void NativeFileChooser::forget_dialog()
{
    if (!m_dialog)
        return;
    // Disconnected first, so that taking the dialog down cannot call on_response() with this
    // object.
    g_signal_handlers_disconnect_by_data(m_dialog.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(m_dialog.get()));
    m_dialog.reset();
}

void NativeFileChooser::show(GtkFileChooserAction action, const char* accept_label,
    const std::function<void(GtkFileChooser*)>& prepare, Chosen chosen)
{
    if (!m_parent || m_dialog) {
        chosen(std::nullopt);
        return;
    }
    m_chosen = std::move(chosen);
    m_dialog = adopt(gtk_file_chooser_native_new(
        m_title.c_str(), m_parent, action, accept_label, core::tr("_Cancel").c_str()));
    prepare(GTK_FILE_CHOOSER(m_dialog.get()));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_dialog.get()), TRUE);
    g_signal_connect(m_dialog.get(), "response", G_CALLBACK(on_response), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_dialog.get()));
}

void NativeFileChooser::on_response(GtkNativeDialog*, gint response, gpointer data)
{
    auto* self = static_cast<NativeFileChooser*>(data);
    std::optional<std::filesystem::path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self->m_dialog.get())));
        if (name)
            path = std::filesystem::path(name.get());
    }
    // The path is read before the dialog goes. The callback is moved out and called last, when no
    // member is needed any more, so it may call show() again or destroy this object.
    auto chosen = std::move(self->m_chosen);
    self->forget_dialog();
    chosen(std::move(path));
}

} // namespace fokusari::platform
