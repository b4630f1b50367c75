// SPDX-License-Identifier: MIT
#include "platform/web_view.hpp"

#include <iostream>

namespace fokusari::platform {
namespace {

    // Timers of a hidden or minimized page are otherwise slowed to one tick every
    // two seconds, which would stretch a running period while the window is away.
    void keep_hidden_timers_running(WebKitSettings* settings)
    {
        WebKitFeatureList* features = webkit_settings_get_all_features();
        for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features, i);
            if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling")
                == 0)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
        webkit_feature_list_unref(features);
    }

    gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
        WebKitPolicyDecisionType type, gpointer data)
    {
        const auto& origin = *static_cast<const AppOrigin*>(data);
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri
                = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (is_app_origin_uri(uri, origin))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
        }
    }

    GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer)
    {
        return nullptr;
    }

} // namespace

bool is_app_origin_uri(const char* uri, const AppOrigin& origin)
{
    if (!uri)
        return false;
    GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
    return parsed && g_strcmp0(g_uri_get_scheme(parsed.get()), origin.scheme.c_str()) == 0
        && g_strcmp0(g_uri_get_host(parsed.get()), origin.host.c_str()) == 0
        && g_uri_get_userinfo(parsed.get()) == nullptr && g_uri_get_port(parsed.get()) == -1;
}

WebKitWebView* WebView::create(WebKitWebContext* context, WebKitUserContentManager* content,
    const AppOrigin& origin, Automation automation)
{
    auto settings = adopt(webkit_settings_new());
    // Software GL: without acceleration the web process uses less memory and a
    // once-a-second repaint costs about half the CPU (measured).
    webkit_settings_set_hardware_acceleration_policy(
        settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    keep_hidden_timers_running(settings.get());

    // The page plays its cue clips without a click of its own.
    auto policies = adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

    auto* view
        = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
            settings.get(), "user-content-manager", content, "website-policies", policies.get(),
            "is-controlled-by-automation", automation == Automation::Controlled, nullptr));

    g_signal_connect(
        view, "decide-policy", G_CALLBACK(decide_policy), const_cast<AppOrigin*>(&origin));
    g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
    // Not a drop target: a dropped file is neither opened nor handed to the page.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    return view;
}

} // namespace fokusari::platform
