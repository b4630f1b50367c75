// SPDX-License-Identifier: MIT
#include "platform/gtk_message_box.hpp"

namespace fokusari::platform {

GtkMessageBox::GtkMessageBox(GtkWindow* parent, std::string title)
    : m_parent(parent)
    , m_title(std::move(title))
{
    g_object_add_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

GtkMessageBox::~GtkMessageBox()
{
    if (m_parent)
        g_object_remove_weak_pointer(G_OBJECT(m_parent), reinterpret_cast<gpointer*>(&m_parent));
}

void GtkMessageBox::show(std::string_view text)
{
    if (!m_parent)
        return;
    std::string message(text);
    // "%s": the page's text is shown as it is, never read as a format or as markup.
    GtkWidget* dialog = gtk_message_dialog_new(m_parent,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), m_title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

} // namespace fokusari::platform
