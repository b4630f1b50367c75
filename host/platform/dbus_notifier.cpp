// SPDX-License-Identifier: MIT
#include "platform/dbus_notifier.hpp"

#include "fokusari/core/host_text.hpp"
#include "platform/glib_ptr.hpp"

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <vector>

namespace fokusari::platform {

namespace {
    constexpr const char* bus_name = "org.freedesktop.Notifications";
    constexpr const char* object_path = "/org/freedesktop/Notifications";
    constexpr const char* interface_name = "org.freedesktop.Notifications";
    constexpr gint32 server_default_timeout = -1;
    // Notifications with a button whose press is still awaited; older ones are forgotten
    // (a person answers the latest, and the server may never say one was closed).
    constexpr std::size_t max_awaited_buttons = 16;

    // A notification the server showed with buttons: its id, and where a press goes.
    struct AwaitedButton {
        guint32 id = 0;
        std::vector<core::NotificationButton> buttons;
        std::weak_ptr<const core::ButtonPressed> pressed;
    };
} // namespace

struct DbusNotifier::State {
    std::string app_name;
    std::string desktop_entry;
    GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
    // The connection the ActionInvoked subscription lives on, once there is one.
    GObjectPtr<GDBusConnection> connection;
    guint subscription = 0;
    std::deque<AwaitedButton> awaited;
};

namespace {

    // One notification on its way: bus, then the server's capabilities, then Notify.
    struct Delivery {
        std::shared_ptr<DbusNotifier::State> state;
        core::DesktopNotification notification;
        GObjectPtr<GDBusConnection> connection;
        bool with_button = false; // the Notify call carried the button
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
        GVariantPtr reply = finish_call(source, result, "Notify");
        if (!reply || !delivery->with_button)
            return;
        guint32 id = 0;
        g_variant_get(reply.get(), "(u)", &id);
        auto& awaited = delivery->state->awaited;
        // A server may hand out an id again once its notification is gone.
        std::erase_if(awaited, [id](const AwaitedButton& entry) { return entry.id == id; });
        awaited.push_back({ id, delivery->notification.buttons, delivery->notification.pressed });
        if (awaited.size() > max_awaited_buttons)
            awaited.pop_front();
    }

    // ActionInvoked from the notification server: only a button of a notification this
    // program showed with it, and only one press per notification.
    void on_action_invoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        auto state = static_cast<std::weak_ptr<DbusNotifier::State>*>(data)->lock();
        if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
            return;
        guint32 id = 0;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        auto entry = std::find_if(state->awaited.begin(), state->awaited.end(),
            [id](const AwaitedButton& awaited) { return awaited.id == id; });
        if (entry == state->awaited.end())
            return;
        auto button = core::notification_button_from_key(key);
        if (!button || std::ranges::find(entry->buttons, *button) == entry->buttons.end())
            return;
        auto pressed = entry->pressed.lock();
        state->awaited.erase(entry);
        if (pressed)
            (*pressed)(*button);
    }

    void subscribe_to_buttons(
        const std::shared_ptr<DbusNotifier::State>& state, GDBusConnection* connection)
    {
        if (state->subscription)
            return;
        state->connection.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
        state->subscription = g_dbus_connection_signal_subscribe(connection, bus_name,
            interface_name, "ActionInvoked", object_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            on_action_invoked, new std::weak_ptr<DbusNotifier::State>(state),
            [](gpointer data) { delete static_cast<std::weak_ptr<DbusNotifier::State>*>(data); });
    }

    void notify(std::unique_ptr<Delivery> delivery, bool body_markup, bool server_actions)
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
        // A button only where the server shows them; elsewhere the call stays as it was.
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        delivery->with_button
            = server_actions && !notification.buttons.empty() && !notification.pressed.expired();
        if (delivery->with_button) {
            for (auto button : notification.buttons) {
                std::string key(core::notification_button_key(button));
                std::string label = core::tr(core::notification_button_label(button));
                g_variant_builder_add(&actions, "s", key.c_str());
                g_variant_builder_add(&actions, "s", label.c_str());
            }
            subscribe_to_buttons(delivery->state, delivery->connection.get());
        }
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", state.app_name.c_str(), 0u, "",
            valid_utf8(notification.summary).c_str(), valid_utf8(body).c_str(), &actions, &hints,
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
        bool actions = false;
        GVariantIter* capabilities = nullptr;
        g_variant_get(reply.get(), "(as)", &capabilities);
        const gchar* capability = nullptr;
        while (g_variant_iter_next(capabilities, "&s", &capability)) {
            body_markup = body_markup || g_str_equal(capability, "body-markup");
            actions = actions || g_str_equal(capability, "actions");
        }
        g_variant_iter_free(capabilities);
        notify(std::move(delivery), body_markup, actions);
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

DbusNotifier::~DbusNotifier()
{
    g_cancellable_cancel(m_state->cancellable.get());
    if (m_state->subscription)
        g_dbus_connection_signal_unsubscribe(m_state->connection.get(), m_state->subscription);
}

void DbusNotifier::show(const core::DesktopNotification& notification)
{
    auto delivery = std::make_unique<Delivery>(Delivery { m_state, notification, nullptr });
    // g_bus_get hands back the process's shared connection once it exists.
    g_bus_get(G_BUS_TYPE_SESSION, m_state->cancellable.get(), on_bus, delivery.release());
}

} // namespace fokusari::platform
