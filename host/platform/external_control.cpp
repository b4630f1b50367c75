// SPDX-License-Identifier: MIT
#include "platform/external_control.hpp"

#include <cstring>
#include <iostream>
#include <string>

namespace fokusari::platform {
namespace {

    // Puts a window's timer on the session bus and turns bus action calls into commands for it. An
    // incoming action call first meets the connection filter, which refuses it with an error or
    // lets it through to the application's actions, whose handler decodes it again and hands it to
    // the target. Property reads go from the registered object straight to the target's status.
    // state_changed keeps both sides current: it stores the running flag that the filter reads on
    // another thread and signals what differs from the last state seen, so it must be called after
    // a state report or a change of focus.
    constexpr const char* timer_interface = "com.fokusari.dev.Timer";
    // The interface name here must stay equal to timer_interface, which state_changed puts into
    // its signal, and the property names and types must match the values built in get_property and
    // state_changed, such as a uint32 for "u".
    constexpr const char* timer_xml = R"(<node>
  <interface name="com.fokusari.dev.Timer">
    <property name="Mode" type="s" access="read"/>
    <property name="Running" type="b" access="read"/>
    <property name="RemainingSeconds" type="u" access="read"/>
    <property name="PomodoroCount" type="u" access="read"/>
    <property name="CurrentTask" type="s" access="read"/>
  </interface>
</node>)";

    // The action's parameter in the bus-neutral form the decoder checks.
    std::optional<core::ActionParameter> parameter_of(GVariant* value)
    {
        if (!value)
            return std::nullopt;
        // The type string goes along even when no integer is read, so the decoder can tell a
        // parameter of the wrong type from none: an int32 5 gives "i" and 5, a string gives "s"
        // and no integer.
        core::ActionParameter parameter { g_variant_get_type_string(value), std::nullopt };
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            parameter.integer = g_variant_get_int32(value);
        return parameter;
    }

    // An action call from the bus (org.freedesktop.Application.ActivateAction or
    // org.gtk.Actions.Activate, both "(sava{sv})") decoded, or why it is refused.
    // `nullopt` when the message is not such a call.
    std::optional<std::expected<core::ControlCommand, std::string>> action_call(
        GDBusMessage* message, const std::string& path)
    {
        if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return std::nullopt;
        const char* object = g_dbus_message_get_path(message);
        const char* interface = g_dbus_message_get_interface(message);
        const char* member = g_dbus_message_get_member(message);
        // The interface is optional in a D-Bus method call, and strcmp must not see a null. Calls
        // to other object paths are left to their own handlers.
        if (!object || !interface || !member || path != object)
            return std::nullopt;
        bool activate = (std::strcmp(interface, "org.freedesktop.Application") == 0
                            && std::strcmp(member, "ActivateAction") == 0)
            || (std::strcmp(interface, "org.gtk.Actions") == 0
                && std::strcmp(member, "Activate") == 0);
        if (!activate)
            return std::nullopt;
        GVariant* body = g_dbus_message_get_body(message);
        // From here on the call is meant as an action on this object, so a malformed one is
        // refused instead of passed on. The type check is also what makes the child reads below
        // valid.
        if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(sava{sv})")))
            return std::unexpected("an action call takes (sava{sv})");
        const char* name = nullptr;
        GVariantPtr parameters(g_variant_get_child_value(body, 1));
        // "&s" borrows the name from the message body, so it is valid only as long as the message
        // is.
        g_variant_get_child(body, 0, "&s", &name);
        std::size_t count = g_variant_n_children(parameters.get());
        if (count > 1)
            return std::unexpected("an action takes at most one parameter");
        if (count == 0)
            return core::decode_control_action(name, std::nullopt);
        // An element of "av" is itself a variant, so the value is two steps away: for ("extend",
        // [<5>], {}) the child is the box of type "v", and its content is the int32 5.
        GVariantPtr boxed(g_variant_get_child_value(parameters.get(), 0));
        GVariantPtr value(g_variant_get_variant(boxed.get()));
        return core::decode_control_action(name, parameter_of(value.get()));
    }

    // Runs on the bus thread: answers the caller with an error and drops the call.
    void refuse(GDBusConnection* connection, GDBusMessage* call, const std::string& reason)
    {
        // Built from the call, so that the reply carries the serial and destination by which the
        // caller matches it. The call message itself stays with the caller of this function, which
        // must still release it.
        GObjectPtr<GDBusMessage> reply(g_dbus_message_new_method_error_literal(
            call, "org.freedesktop.DBus.Error.InvalidArgs", reason.c_str()));
        g_dbus_connection_send_message(
            connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    }

} // namespace

// The actions come first, as they work without a bus too; then the filter, the timer object and
// last the name, so that a client that sees the name appear finds the rest in place. A null object
// path is kept as an empty string, because std::string cannot be built from null.
ExternalControl::ExternalControl(GApplication* application, Target target, bool own_name)
    : m_application(application)
    , m_target(std::move(target))
    , m_path(g_application_get_dbus_object_path(application)
              ? g_application_get_dbus_object_path(application)
              : "")
{
    for (auto action : { core::ControlAction::Toggle, core::ControlAction::Skip,
             core::ControlAction::Extend, core::ControlAction::Show }) {
        std::string name(core::control_action_name(action));
        // Extend alone declares a parameter, an int32; the other three are activated without one.
        GObjectPtr<GSimpleAction> simple(g_simple_action_new(
            name.c_str(), action == core::ControlAction::Extend ? G_VARIANT_TYPE_INT32 : nullptr));
        g_signal_connect(simple.get(), "activate", G_CALLBACK(on_action), this);
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(simple.get()));
    }

    GDBusConnection* connection = g_application_get_dbus_connection(application);
    if (!connection || m_path.empty())
        return; // no session bus: nothing outside can call
    m_connection.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
    m_filter_state = new FilterState { m_path, false };
    // The connection frees the state when it is itself finalized, which is why the filter below
    // gets no free function of its own.
    g_object_set_data_full(G_OBJECT(connection), "fokusari-control-filter", m_filter_state,
        [](gpointer state) { delete static_cast<FilterState*>(state); });
    m_filter = g_dbus_connection_add_filter(connection, filter, m_filter_state, nullptr);

    GErrorPtr error;
    GError* raw = nullptr;
    using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, decltype(&g_dbus_node_info_unref)>;
    // Freed at the end of the constructor; the registration keeps its own reference to the
    // interface description.
    NodeInfoPtr node(g_dbus_node_info_new_for_xml(timer_xml, nullptr), g_dbus_node_info_unref);
    // Only the property getter is filled in: the interface declares no methods and its properties
    // are read-only.
    static const GDBusInterfaceVTable vtable { nullptr, get_property, nullptr, {} };
    m_registration = g_dbus_connection_register_object(
        connection, m_path.c_str(), node->interfaces[0], &vtable, this, nullptr, &raw);
    error.reset(raw);
    if (!m_registration)
        std::cerr << "Fokusari: the timer's state is not on the bus: " << error->message << '\n';

    // With DO_NOT_QUEUE a name that someone else owns is left there and not waited for. The
    // returned id is nonzero even then, so the destructor gives it back in both cases.
    if (own_name)
        m_name = g_bus_own_name_on_connection(connection,
            g_application_get_application_id(application), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            nullptr, nullptr, nullptr, nullptr);
}

// The application outlives this object and the connection may, so whatever holds `this` as a raw
// pointer, the object registration and the action handlers, has to go here. m_filter_state is not
// deleted, as it belongs to the connection.
ExternalControl::~ExternalControl()
{
    if (m_name)
        g_bus_unown_name(m_name);
    if (m_connection) {
        if (m_registration)
            g_dbus_connection_unregister_object(m_connection.get(), m_registration);
        g_dbus_connection_remove_filter(m_connection.get(), m_filter);
    }
    for (auto action : { core::ControlAction::Toggle, core::ControlAction::Skip,
             core::ControlAction::Extend, core::ControlAction::Show }) {
        std::string name(core::control_action_name(action));
        GAction* registered = g_action_map_lookup_action(G_ACTION_MAP(m_application), name.c_str());
        // Disconnected explicitly, because a reference held elsewhere could keep the action alive
        // after it leaves the map, with its handler still pointing here.
        if (registered)
            g_signal_handlers_disconnect_by_data(registered, this);
        g_action_map_remove_action(G_ACTION_MAP(m_application), name.c_str());
    }
}

void ExternalControl::on_action(GSimpleAction* action, GVariant* parameter, gpointer self)
{
    auto* control = static_cast<ExternalControl*>(self);
    // Checked again: an activation may come from within the program, past the filter.
    auto command
        = core::decode_control_action(g_action_get_name(G_ACTION(action)), parameter_of(parameter));
    // There is no bus caller to answer at this point, so a command that does not decode is dropped
    // without a word.
    if (!command)
        return;
    ControlTarget* target = control->m_target();
    if (target)
        target->control(*command);
    else
        // Started by the bus for this call: open the window; its page was not there to
        // take the command.
        g_application_activate(control->m_application);
}

// GDBus passes in a reference to the message and takes back what is returned: the message itself
// lets it go on, null drops it, and then the reference must be released here. Works on FilterState
// alone, never on the object, whose members belong to another thread.
GDBusMessage* ExternalControl::filter(
    GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data)
{
    if (!incoming)
        return message;
    auto* state = static_cast<FilterState*>(data);
    // Two layers: an empty optional is a message that is no action call for this object and passes
    // untouched; a filled one holds either the command or the reason to refuse it.
    auto call = action_call(message, state->path);
    if (!call)
        return message;
    if (!*call) {
        refuse(connection, message, call->error());
        g_object_unref(message);
        return nullptr;
    }
    // The page refuses a skip while running as well (without its message box), so one
    // that races a start here changes nothing either.
    if ((*call)->action == core::ControlAction::Skip && state->running.load()) {
        refuse(connection, message, "the timer is running: pause it before skipping");
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

GVariant* ExternalControl::get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
    const gchar* property, GError** error, gpointer self)
{
    auto* control = static_cast<ExternalControl*>(self);
    ControlTarget* target = control->m_target();
    // Answers a read while there is no window, so the reader gets default values instead of an
    // error. It is a named local because `status` may refer to it until the end of the function.
    core::TimerStatus fallback;
    const core::TimerStatus& status = target ? target->timer_status() : fallback;
    const core::TimerState& state = status.state();
    std::string_view name(property);
    if (name == "Mode")
        return g_variant_new_string(state.mode.c_str());
    if (name == "Running")
        return g_variant_new_boolean(state.running);
    if (name == "RemainingSeconds")
        return g_variant_new_uint32(status.remaining_seconds());
    if (name == "PomodoroCount")
        return g_variant_new_uint32(state.pomodoro_count);
    if (name == "CurrentTask")
        return g_variant_new_string(state.current_task.c_str());
    // GDBus expects the error to be set whenever a property getter returns null.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

void ExternalControl::state_changed()
{
    ControlTarget* target = m_target();
    // Before the first report the status holds no news from the page, so neither the filter's flag
    // nor m_last_seen is touched.
    if (!target || !target->timer_status().reported())
        return;
    const core::TimerState& state = target->timer_status().state();
    // Stored ahead of the check for a registration, so a skip is refused while running even if the
    // timer object could not be put on the bus.
    if (m_filter_state)
        m_filter_state->running.store(state.running);
    if (!m_connection || !m_registration)
        return;
    // Collects only what differs from m_last_seen. A pause that changes nothing else sends Running
    // as false plus the time left; a mere passing of seconds sends no signal, since
    // RemainingSeconds is not compared.
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    if (state.mode != m_last_seen.mode) {
        g_variant_builder_add(&changed, "{sv}", "Mode", g_variant_new_string(state.mode.c_str()));
        any = true;
    }
    if (state.running != m_last_seen.running) {
        g_variant_builder_add(&changed, "{sv}", "Running", g_variant_new_boolean(state.running));
        any = true;
    }
    if (state.pomodoro_count != m_last_seen.pomodoro_count) {
        g_variant_builder_add(
            &changed, "{sv}", "PomodoroCount", g_variant_new_uint32(state.pomodoro_count));
        any = true;
    }
    if (state.current_task != m_last_seen.current_task) {
        g_variant_builder_add(
            &changed, "{sv}", "CurrentTask", g_variant_new_string(state.current_task.c_str()));
        any = true;
    }
    // Replaced only after all comparisons. When another window gets the focus, the next comparison
    // is thus between the two windows' states.
    m_last_seen = state;
    if (!any) {
        // A builder that is not handed to g_variant_new has to be cleared by hand, or its contents
        // leak.
        g_variant_builder_clear(&changed);
        return;
    }
    // The time left as of now rides along: a reader that follows the changes needs no call.
    g_variant_builder_add(&changed, "{sv}", "RemainingSeconds",
        g_variant_new_uint32(target->timer_status().remaining_seconds()));
    GVariantBuilder invalidated;
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    // The null destination makes this a broadcast. g_variant_new ends both builders; the
    // invalidated list stays empty because changed properties are sent with their values.
    g_dbus_connection_emit_signal(m_connection.get(), nullptr, m_path.c_str(),
        "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", timer_interface, &changed, &invalidated), nullptr);
}

} // namespace fokusari::platform
