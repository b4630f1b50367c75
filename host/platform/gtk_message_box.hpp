// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/bridge_router.hpp"

#include <gtk/gtk.h>
#include <string>
#include <string_view>

namespace fokusari::platform {

// Shows the page's alert text in a modal dialog over the window with one OK button.
// Returns at once; the dialog closes itself when answered.
class GtkMessageBox final : public core::MessageBox {
public:
    GtkMessageBox(GtkWindow* parent, std::string title);
    ~GtkMessageBox() override;
    GtkMessageBox(const GtkMessageBox&) = delete;
    GtkMessageBox& operator=(const GtkMessageBox&) = delete;

    void show(std::string_view text) override;

private:
    GtkWindow* m_parent; // weak: cleared when the window goes away
    std::string m_title;
};

} // namespace fokusari::platform
