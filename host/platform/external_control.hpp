// SPDX-License-Identifier: MIT
#pragma once

#include "fokusari/core/timer_control.hpp"
#include "platform/glib_ptr.hpp"

#include <atomic>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <string>

namespace fokusari::platform {

// What the bus reaches in a window: its page's timer.
class ControlTarget {
public:
    virtual ~ControlTarget() = default;
    virtual void control(const core::ControlCommand& command) = 0;
    virtual const core::TimerStatus& timer_status() const = 0;
};

// The running program's controls on the session bus: the actions toggle, skip, extend
// and show of the application, and the read-only interface com.fokusari.dev.Timer at
// the application's object path. Calls go to the window focused last. Action calls are
// checked on the bus's own thread before GLib dispatches them, so that a bad parameter,
// an unknown action or a skip while running gets a D-Bus error instead of silence.
class ExternalControl {
public:
    using Target = std::function<ControlTarget*()>;

    // After the application is registered, in the primary instance only. `own_name`:
    // also take the application's bus name when it is free (an instance that is not
    // unique does not take it by itself).
    ExternalControl(GApplication* application, Target target, bool own_name);
    ~ExternalControl();
    ExternalControl(const ExternalControl&) = delete;
    ExternalControl& operator=(const ExternalControl&) = delete;

    // A window's page reported its state, or another window was focused: readers are
    // told of what changed in the state they read.
    void state_changed();

private:
    static void on_action(GSimpleAction* action, GVariant* parameter, gpointer self);
    static GDBusMessage* filter(
        GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self);
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
        const gchar* property, GError** error, gpointer self);

    GApplication* m_application; // outlives this
    Target m_target;
    std::string m_path;
    GObjectPtr<GDBusConnection> m_connection;
    guint m_filter = 0;
    guint m_registration = 0;
    guint m_name = 0;
    // What the filter reads on the bus's thread. A filter may still be running just
    // after its removal, so this lives as long as the connection, not as this object.
    struct FilterState {
        std::string path;
        std::atomic<bool> running = false; // refuse a skip while the timer runs
    };
    FilterState* m_filter_state = nullptr; // owned by the connection
    core::TimerState m_last_seen;
};

} // namespace fokusari::platform
