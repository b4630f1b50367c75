// SPDX-License-Identifier: MIT
#include "platform/web_view.hpp"

#include "fokusari/core/app_origin.hpp"
#include "platform/webkit_workarounds.hpp"

namespace fokusari::platform {
namespace {

    // TRUE tells WebKit that the decision has been taken here, so each such path must call use or
    // ignore first. A navigation within the app origin goes ahead, and any other leaves the page
    // where it is.
    gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
        WebKitPolicyDecisionType type, gpointer data)
    {
        const auto& app_origin = *static_cast<const std::string*>(data);
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri
                = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // A request without a URI is ignored like a foreign one; the null test must come
            // first, since the origin check is given `uri` directly.
            if (uri && core::is_app_origin_uri(uri, app_origin))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        // Response decisions are left to WebKit's default handler.
        default:
            return FALSE;
        }
    }

    // Returning null makes no view, so a script's window.open() gets no window. This covers
    // requests that arrive through "create" rather than as a policy decision.
    GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer)
    {
        return nullptr;
    }

} // namespace

// The context, content manager, website policies and automation flag can only be given during
// construction, hence one g_object_new call instead of setters afterwards. The view takes its own
// references to the settings and policies, so the local ones may go at return.
WebKitWebView* WebView::create(WebKitWebContext* context, WebKitUserContentManager* content,
    const std::string& app_origin, ControlledBy controlled_by)
{
    auto settings = adopt(webkit_settings_new());
    webkit_workarounds::set_view_settings(settings.get());

    // The page plays its cue clips without a click of its own.
    auto policies = adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

    auto* view
        = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
            settings.get(), "user-content-manager", content, "website-policies", policies.get(),
            "is-controlled-by-automation", controlled_by == ControlledBy::WebDriver, nullptr));

    // The handler receives the address of the caller's string, not a copy, which is why that
    // string has to outlive the view. The cast only satisfies the gpointer parameter;
    // decide_policy reads it as const.
    g_signal_connect(
        view, "decide-policy", G_CALLBACK(decide_policy), const_cast<std::string*>(&app_origin));
    g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
    // Not a drop target: a dropped file is neither opened nor handed to the page.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    return view;
}

} // namespace fokusari::platform
