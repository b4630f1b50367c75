// SPDX-License-Identifier: MIT
#include "platform/web_context.hpp"

#include "fokusari/core/own_sound.hpp"
#include "platform/language_file.hpp"
#include "platform/webkit_workarounds.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <glib/gstdio.h>
#include <memory>

namespace fokusari::platform {
namespace {

    // What the app origin serves: the bundle, and the sound files the user chose, kept
    // in the data folder.
    struct Served {
        // Held by reference, so this is the member that ties the context to the caller's service;
        // the origin and the folder are copies that live and die with this struct.
        const core::AssetService& assets;
        std::string origin;
        std::filesystem::path own_sounds;
    };

    // Runs for each request under the app scheme. The user's own sounds are asked first and the
    // bundle only when they give no answer, so an own sound wins where both could answer. Each
    // path must finish the request, with a response or an error, or the page's load would stay
    // pending.
    void answer_asset(WebKitURISchemeRequest* request, gpointer data)
    {
        const auto& served = *static_cast<const Served*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        auto answer = core::own_sound_answer(uri, served.origin, served.own_sounds);
        if (!answer)
            answer = served.assets.answer(uri);
        if (!answer) {
            GErrorPtr error(
                g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not in the program"));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }

        auto size = static_cast<gint64>(answer->body.size());
        // g_bytes_new copies the body, and the stream keeps its own reference to that copy. WebKit
        // may read the stream after this function has returned and `answer` is gone, so the stream
        // must not point into the string.
        GBytesPtr bytes(g_bytes_new(answer->body.data(), answer->body.size()));
        auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
        webkit_uri_scheme_response_set_status(
            response.get(), static_cast<guint>(answer->status), nullptr);
        webkit_uri_scheme_response_set_content_type(response.get(), answer->content_type.c_str());
        // Exactly these two headers; the response takes the header set over.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
        soup_message_headers_append(
            headers, "Access-Control-Allow-Origin", answer->allow_origin.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

} // namespace

// A folder that already exists counts as success. Mode 0700 applies only to folders made by this
// call; an existing one keeps its permissions.
std::expected<std::string, std::string> prepare_data_folder(const std::string& identifier)
{
    GCharPtr path(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    if (g_mkdir_with_parents(path.get(), 0700) != 0)
        return std::unexpected(std::string("cannot create the data folder ") + path.get() + ": "
            + std::strerror(errno));
    return std::string(path.get());
}

// The data folder comes first, because the website data manager and the sounds path are built from
// it, and a failure there returns before any WebKit object exists. The rest configures the context
// before handing it out, so no view can be made from a half-configured one.
std::expected<WebContext, std::string> WebContext::create(
    const core::HostConfig& config, const core::AssetService& assets, WebDriverAccess webdriver)
{
    auto data_folder = prepare_data_folder(config.identifier);
    if (!data_folder)
        return std::unexpected(data_folder.error());
    GCharPtr cache_folder(
        g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), nullptr));

    auto manager = adopt(webkit_website_data_manager_new("base-data-directory",
        data_folder->c_str(), "base-cache-directory", cache_folder.get(), nullptr));
    auto context = webkit_workarounds::new_web_context(manager.get());

    // WebKit accepts this only before the context has started a web process, so it must stay ahead
    // of the first view.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // The context owns what it serves from; it is released with the context.
    auto served = std::make_unique<Served>(
        Served { assets, config.app_origin, std::filesystem::path(*data_folder) / "sounds" });
    // From release() on, the context owns the struct and frees it through the lambda, which
    // captures nothing and so converts to a plain C callback.
    webkit_web_context_register_uri_scheme(context.get(), config.app_scheme.c_str(), answer_asset,
        served.release(), [](gpointer data) { delete static_cast<Served*>(data); });
    // A secure, CORS-enabled scheme gives the page a real origin with local storage
    // and lets it fetch its own files.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, config.app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        security, config.app_scheme.c_str());

    // When this is off the context never emits "automation-started", so WebDriver sessions cannot
    // begin.
    webkit_web_context_set_automation_allowed(context.get(), webdriver == WebDriverAccess::Allowed);
    apply_language_choice(context.get(), *data_folder);
    return WebContext(std::move(context));
}

} // namespace fokusari::platform
