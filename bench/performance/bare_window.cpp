// SPDX-License-Identifier: MIT
// The reference of the start, memory and CPU benchmark: a GTK window with one WebKit
// view set up like the program's (the same workaround code, linked from the host, and
// the web context's sandbox and cache model), showing the files of one folder from a
// custom scheme. bench.py gives it a page that does the program's visible work.
// Usage: bare_window <folder>
#include "platform/glib_ptr.hpp"
#include "platform/webkit_workarounds.hpp"

#include <cstring>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace {

using fokusari::platform::adopt;
using fokusari::platform::GCharPtr;
using fokusari::platform::GErrorPtr;

constexpr const char* identifier = "fokusari-bare-window";

struct Folder {
    std::string path;
};

const char* media_type(const char* file)
{
    if (g_str_has_suffix(file, ".html"))
        return "text/html";
    if (g_str_has_suffix(file, ".js"))
        return "text/javascript";
    if (g_str_has_suffix(file, ".css"))
        return "text/css";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer data)
{
    const auto* folder = static_cast<const Folder*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!path || !*path || std::strcmp(path, "/") == 0)
        path = "/index.html";
    GCharPtr file(g_build_filename(folder->path.c_str(), path, nullptr));
    gchar* contents = nullptr;
    gsize length = 0;
    GError* raw_error = nullptr;
    if (std::strstr(path, "..")
        || !g_file_get_contents(file.get(), &contents, &length, &raw_error)) {
        GErrorPtr error(raw_error
                ? raw_error
                : g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    auto stream
        = adopt(g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free));
    webkit_uri_scheme_request_finish(
        request, stream.get(), static_cast<gint64>(length), media_type(file.get()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        g_printerr("usage: %s <folder>\n", argv[0]);
        return 2;
    }
    Folder folder { argv[1] };
    // Before GTK starts any thread, as the program does.
    fokusari::platform::webkit_workarounds::set_process_environment();
    gtk_init(nullptr, nullptr);

    // Own data and cache folders under the XDG ones, as the program keeps its own.
    GCharPtr data_folder(g_build_filename(g_get_user_data_dir(), identifier, nullptr));
    GCharPtr cache_folder(g_build_filename(g_get_user_cache_dir(), identifier, nullptr));
    g_mkdir_with_parents(data_folder.get(), 0700);
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_folder.get(),
        "base-cache-directory", cache_folder.get(), nullptr));
    auto context = fokusari::platform::webkit_workarounds::new_web_context(manager.get());
    // The same two settings as host/platform/web_context.cpp; keep them in step.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    webkit_web_context_register_uri_scheme(context.get(), "bench", serve, &folder, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

    auto settings = adopt(webkit_settings_new());
    fokusari::platform::webkit_workarounds::set_view_settings(settings.get());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
    GtkWidget* view = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings", settings.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
