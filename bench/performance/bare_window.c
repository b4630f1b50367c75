// SPDX-License-Identifier: MIT
// The floor for the start and memory benchmark: a bare WebKitGTK window with no
// settings of its own, showing the files of one folder from a custom scheme.
// Usage: bare_window <folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char* folder;

static void serve(WebKitURISchemeRequest* request, gpointer data)
{
    (void)data;
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!path || !*path || g_str_equal(path, "/"))
        path = "/index.html";
    char* file = g_build_filename(folder, path, NULL);
    char* contents = NULL;
    gsize length = 0;
    GError* error = NULL;
    if (strstr(path, "..") || !g_file_get_contents(file, &contents, &length, &error)) {
        // A path containing ".." skips the read and leaves error null, but finishing with an error
        // needs one, so it is made here.
        if (!error)
            error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        g_free(file);
        return;
    }
    char* type = g_content_type_guess(file, (const guchar*)contents, length, NULL);
    char* mime = g_content_type_get_mime_type(type);
    // The guess depends on the system's type database, while module scripts and style sheets need
    // exact types, so these two are fixed by suffix.
    if (g_str_has_suffix(file, ".js"))
        g_free(mime), mime = g_strdup("text/javascript");
    else if (g_str_has_suffix(file, ".css"))
        g_free(mime), mime = g_strdup("text/css");
    // The stream takes over contents and releases it with g_free, so it is not freed below.
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, mime);
    g_object_unref(stream);
    g_free(mime);
    g_free(type);
    g_free(file);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        g_printerr("usage: %s <folder>\n", argv[0]);
        return 2;
    }
    folder = argv[1];
    gtk_init(NULL, NULL);
    WebKitWebContext* context = webkit_web_context_get_default();
    // webkit_web_view_new uses this same default context, which is how the view finds the scheme.
    webkit_web_context_register_uri_scheme(context, "bench", serve, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window ends gtk_main, and with it the process.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
