// SPDX-License-Identifier: MIT
#include "platform/dbus_notifier.hpp"

#include "platform/glib_ptr.hpp"

#include <iostream>
#include <optional>

namespace fokusari::platform {

namespace {
    constexpr const char* bus_name = "org.freedesktop.Notifications";
    constexpr const char* object_path = "/org/freedesktop/Notifications";
    constexpr const char* interface_name = "org.freedesktop.Notifications";
    constexpr gint32 server_default_timeout = -1;
} // namespace

struct DbusNotifier::State {
    std::string app_name;
    std::string desktop_entry;
    GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
};

namespace {

    // One notification on its way: bus, then the server's capabilities, then Notify.
    struct Delivery {
        std::shared_ptr<DbusNotifier::State> state;
        core::DesktopNotification notification;
        GObjectPtr<GDBusConnection> connection;
    };

    void log_failure(const char* step, const GError* error)
    {
        std::cerr << "Fokusari: notification not shown (" << step << "): " << error->message
                  << '\n';
    }

    bool cancelled(const GError* error)
    {
        return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    }

    // GVariant strings must be valid UTF-8; the bridge already checked, this keeps it so.
    std::string valid_utf8(const std::string& text)
    {
        GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
        return valid.get();
    }

    // The reply of a finished bus call, or null when it failed; a failure other than
    // the program's own cancelling is logged under `step`.
    GVariantPtr finish_call(GObject* source, GAsyncResult* result, const char* step)
    {
        GError* raw_error = nullptr;
        GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
        GErrorPtr error(raw_error);
        if (error && !cancelled(error.get()))
            log_failure(step, error.get());
        return reply;
    }

    void on_notified(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
        finish_call(source, result, "Notify");
    }

    void notify(std::unique_ptr<Delivery> delivery, bool body_markup)
    {
        const auto& state = *delivery->state;
        const auto& notification = delivery->notification;
        // Servers that read markup get it escaped, so "<" and "&" show literally.
        std::string body
            = body_markup ? core::escape_notification_markup(notification.body) : notification.body;

        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(
            &hints, "{sv}", "desktop-entry", g_variant_new_string(state.desktop_entry.c_str()));
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", state.app_name.c_str(), 0u, "",
            valid_utf8(notification.summary).c_str(), valid_utf8(body).c_str(), nullptr, &hints,
            server_default_timeout);

        GDBusConnection* connection = delivery->connection.get();
        GCancellable* cancellable = state.cancellable.get();
        g_dbus_connection_call(connection, bus_name, object_path, interface_name, "Notify",
            parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable, on_notified,
            delivery.release());
    }

    void on_capabilities(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
        GVariantPtr reply = finish_call(source, result, "GetCapabilities");
        if (!reply)
            return;
        bool body_markup = false;
        GVariantIter* capabilities = nullptr;
        g_variant_get(reply.get(), "(as)", &capabilities);
        const gchar* capability = nullptr;
        while (g_variant_iter_next(capabilities, "&s", &capability))
            body_markup = body_markup || g_str_equal(capability, "body-markup");
        g_variant_iter_free(capabilities);
        notify(std::move(delivery), body_markup);
    }

    void on_bus(GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
        GError* raw_error = nullptr;
        delivery->connection = adopt(g_bus_get_finish(result, &raw_error));
        GErrorPtr error(raw_error);
        if (error) {
            if (!cancelled(error.get()))
                log_failure("session bus", error.get());
            return;
        }
        // Asked every time: the server may change between notifications, and this is cheap.
        GDBusConnection* connection = delivery->connection.get();
        GCancellable* cancellable = delivery->state->cancellable.get();
        g_dbus_connection_call(connection, bus_name, object_path, interface_name, "GetCapabilities",
            nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
            on_capabilities, delivery.release());
    }

} // namespace

DbusNotifier::DbusNotifier(std::string app_name, std::string desktop_entry)
    : m_state(std::make_shared<State>())
{
    m_state->app_name = std::move(app_name);
    m_state->desktop_entry = std::move(desktop_entry);
}

DbusNotifier::~DbusNotifier() { g_cancellable_cancel(m_state->cancellable.get()); }

void DbusNotifier::show(const core::DesktopNotification& notification)
{
    auto delivery = std::make_unique<Delivery>(Delivery { m_state, notification, nullptr });
    // g_bus_get hands back the process's shared connection once it exists.
    g_bus_get(G_BUS_TYPE_SESSION, m_state->cancellable.get(), on_bus, delivery.release());
}

} // namespace fokusari::platform
