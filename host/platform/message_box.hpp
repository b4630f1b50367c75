// SPDX-License-Identifier: MIT
#pragma once

#include <gtk/gtk.h>
#include <string>
#include <string_view>

namespace fokusari::platform {

// Shows the page's alert text in a modal dialog over the window with one OK button.
// Returns at once; the dialog closes itself when answered.
class MessageBox {
public:
    MessageBox(GtkWindow* parent, std::string title);
    ~MessageBox();
    MessageBox(const MessageBox&) = delete;
    MessageBox& operator=(const MessageBox&) = delete;

    void show(std::string_view text);

private:
    GtkWindow* m_parent; // weak: cleared when the window goes away
    std::string m_title;
};

} // namespace fokusari::platform
