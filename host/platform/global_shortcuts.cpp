// SPDX-License-Identifier: MIT
#include "platform/global_shortcuts.hpp"

#include "fokusari/core/host_text.hpp"

#include <iostream>

namespace fokusari::platform {

namespace {
    // Offers timer shortcuts through the desktop portal and turns their activation into control
    // commands. The exchange is a chain: the constructor calls CreateSession, the answer arrives
    // as a signal in on_response and goes to session_created, which stores the session, listens
    // for activations and calls BindShortcuts. A step starts only after the answer to the one
    // before, as State has room for a single pending request. The signal handlers hold State
    // weakly, so destroying GlobalShortcuts ends the chain wherever it stands.
    constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
    constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
    constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
    constexpr const char* request_interface = "org.freedesktop.portal.Request";

    // The shortcuts offered, by id; an activation of any other id does nothing.
    struct Offered {
        // Sent to the portal when binding and handed back in Activated, where on_activated looks
        // it up.
        const char* id;
        // Kept untranslated here; session_created passes it through core::tr when it binds the
        // shortcuts.
        const char* description;
        core::ControlAction action;
    };
    constexpr Offered offered[] = {
        { "toggle", N_("Start or pause"), core::ControlAction::Toggle },
        { "skip", N_("Skip"), core::ControlAction::Skip },
    };
} // namespace

// Owned by GlobalShortcuts and, while a signal handler runs, also by that handler, so it stays
// valid even if the handler's work destroys the owner.
struct GlobalShortcuts::State {
    GObjectPtr<GDBusConnection> connection;
    Control control;
    GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
    std::string session; // the session's object path, once created
    // Zero while no answer is awaited. There is one slot, so `call` must not run again before
    // on_response has cleared it.
    guint request_subscription = 0;
    guint activated_subscription = 0;
    unsigned next_token = 0;

    // The members still exist while this body runs, so the connection can be used. Without a
    // connection nothing was subscribed and both ids are zero.
    ~State()
    {
        if (request_subscription)
            g_dbus_connection_signal_unsubscribe(connection.get(), request_subscription);
        if (activated_subscription)
            g_dbus_connection_signal_unsubscribe(connection.get(), activated_subscription);
    }
};

namespace {
    using State = GlobalShortcuts::State;
    using Answer = void (*)(const std::shared_ptr<State>&, GVariant* results);

    // A portal method answers through the Response signal of a request object whose path
    // follows from our bus name and a token we choose; listened to before the call.
    struct Pending {
        // Weak, because State's destructor is what ends the subscription that owns this struct; a
        // strong reference would keep State alive for as long as an answer is awaited.
        std::weak_ptr<State> state;
        Answer answer;
        std::string path;
    };

    std::string request_path(GDBusConnection* connection, const std::string& token)
    {
        // For the bus name ":1.42" and the token "fokusari1" the path is
        // /org/freedesktop/portal/desktop/request/1_42/fokusari1. Dots become underscores because
        // an object path may not contain them.
        std::string sender = g_dbus_connection_get_unique_name(connection) + 1; // without ':'
        for (char& c : sender)
            if (c == '.')
                c = '_';
        return std::string(portal_path) + "/request/" + sender + "/" + token;
    }

    void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        auto* pending = static_cast<Pending*>(data);
        auto state = pending->state.lock();
        if (!state || pending->path != path
            || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
            return;
        guint32 response = 0;
        GVariant* raw_results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &raw_results);
        GVariantPtr results(raw_results);
        // Copied out while `pending` may still be read.
        Answer answer = pending->answer;
        // Frees `pending`: nothing of it is read after this.
        g_dbus_connection_signal_unsubscribe(state->connection.get(), state->request_subscription);
        // Cleared before the answer runs: session_created makes the next call, which stores its
        // own id here, and clearing afterwards would lose that id.
        state->request_subscription = 0;
        if (response != 0) {
            std::cerr << "Fokusari: global shortcuts not set (the desktop answered " << response
                      << ")\n";
            return;
        }
        answer(state, results.get());
    }

    // Handles only a failure of the call itself; the outcome comes through the Response signal. It
    // gets no user data, so it may run after State is gone.
    void on_called(GObject* source, GAsyncResult* result, gpointer)
    {
        GError* raw_error = nullptr;
        GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
        GErrorPtr error(raw_error);
        // No portal, or one without the interface: the shortcuts are simply not offered.
        if (error && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)
            && !g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)
            && !g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
            && !g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE))
            std::cerr << "Fokusari: global shortcuts not set: " << error->message << '\n';
    }

    // Calls a portal method whose last argument is the options with our handle token.
    void call(const std::shared_ptr<State>& state, const char* method, GVariantBuilder* arguments,
        GVariantBuilder* options, Answer answer)
    {
        // Counting up gives each request a path of its own: "fokusari1" for CreateSession, then
        // "fokusari2" for BindShortcuts.
        std::string token = "fokusari" + std::to_string(++state->next_token);
        g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add_value(arguments, g_variant_builder_end(options));
        auto* pending = new Pending { state, answer, request_path(state->connection.get(), token) };
        // The subscription takes over `pending` and deletes it through the last argument once it
        // is removed.
        state->request_subscription = g_dbus_connection_signal_subscribe(state->connection.get(),
            portal_name, request_interface, "Response", pending->path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_response, pending,
            [](gpointer data) { delete static_cast<Pending*>(data); });
        // The returned request path is not read, since the one worked out above is already being
        // listened to.
        g_dbus_connection_call(state->connection.get(), portal_name, portal_path,
            shortcuts_interface, method, g_variant_builder_end(arguments), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, state->cancellable.get(), on_called, nullptr);
    }

    void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
        if (!state || state->session.empty()
            || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
            return;
        const gchar* session = nullptr;
        const gchar* id = nullptr;
        // Both texts are borrowed from the parameters and last as long as this callback; the two
        // nulls skip the timestamp and the options.
        g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        // Activated is sent from the portal's common object path, so only the session named in the
        // signal tells whether the activation belongs here.
        if (state->session != session)
            return;
        // The id "skip" matches the second entry and sends ControlAction::Skip; an empty control
        // function is never called.
        for (const auto& shortcut : offered)
            if (g_str_equal(id, shortcut.id) && state->control)
                state->control({ shortcut.action, 0 });
    }

    // The end of the chain: `call` needs an answer function, but nothing follows a successful
    // bind, and on_response has already logged a refusal.
    void bound(const std::shared_ptr<State>&, GVariant*) { }

    void session_created(const std::shared_ptr<State>& state, GVariant* results)
    {
        // A text in the documented answer, an object path from some portals.
        GVariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
        // Without a usable handle the chain stops here. The session stays empty, so the destructor
        // has nothing to close.
        if (!handle
            || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING)
                || g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
            return;
        const gchar* session = g_variant_get_string(handle.get(), nullptr);
        // A handle that came as text can hold anything, while both the argument below and the
        // later Close call need a well-formed object path.
        if (!g_variant_is_object_path(session))
            return;
        state->session = session;
        // Set up before BindShortcuts is sent, so that an activation right after the binding is
        // not missed. The handler's data is a weak pointer for the same reason as in Pending.
        state->activated_subscription = g_dbus_connection_signal_subscribe(state->connection.get(),
            portal_name, shortcuts_interface, "Activated", portal_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_activated, new std::weak_ptr<State>(state),
            [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });

        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        for (const auto& shortcut : offered) {
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&properties, "{sv}", "description",
                g_variant_new_string(core::tr(shortcut.description).c_str()));
            // Adding the entry ends its properties builder, so each round starts a new one.
            g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut.id, &properties);
        }
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_TUPLE);
        // The values must follow the order of the method's signature. The options are not added
        // here, because `call` completes them with its token and appends them last.
        g_variant_builder_add_value(&arguments, g_variant_new_object_path(session));
        g_variant_builder_add_value(&arguments, g_variant_builder_end(&shortcuts));
        g_variant_builder_add_value(&arguments, g_variant_new_string(""));
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
        call(state, "BindShortcuts", &arguments, &options, bound);
    }
} // namespace

GlobalShortcuts::GlobalShortcuts(GDBusConnection* connection, Control control)
    : m_state(std::make_shared<State>())
{
    // Without a bus the object stays inert: no session is created, and the destructor sees the
    // null connection.
    if (!connection)
        return;
    m_state->connection.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
    m_state->control = std::move(control);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_TUPLE);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(
        &options, "{sv}", "session_handle_token", g_variant_new_string("fokusari"));
    call(m_state, "CreateSession", &arguments, &options, session_created);
}

GlobalShortcuts::~GlobalShortcuts()
{
    // Ends a portal call still in flight; on_called recognises the cancellation and logs nothing.
    g_cancellable_cancel(m_state->cancellable.get());
    // An empty session means none was ever stored. Close is sent without the cancellable, which
    // has just been cancelled and would stop it, and without a callback, since nobody is left to
    // read the reply.
    if (m_state->connection && !m_state->session.empty())
        g_dbus_connection_call(m_state->connection.get(), portal_name, m_state->session.c_str(),
            "org.freedesktop.portal.Session", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr, nullptr);
}

} // namespace fokusari::platform
