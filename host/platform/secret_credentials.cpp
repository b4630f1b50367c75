// SPDX-License-Identifier: MIT
#include "platform/secret_credentials.hpp"

#include "fokusari/core/host_text.hpp"
#include "platform/glib_ptr.hpp"

#include <libsecret/secret.h>

namespace fokusari::platform {
namespace {

    // One schema object serves save, find and forget. Lookups match on its name as well as on the
    // attributes, so renaming it or an attribute would leave passwords already stored unfound. The
    // entry with a null name ends the list.
    const SecretSchema* schema()
    {
        static const SecretSchema schema = { "com.fokusari.dev.Sync", SECRET_SCHEMA_NONE,
            {
                { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
            },
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
        return &schema;
    }

    // libsecret's messages name the service and what failed, never the secret.
    std::string problem(const GErrorPtr& error)
    {
        // A null error still gives a full sentence, with "unknown error" as the reason.
        return core::tr("The desktop's password store did not answer: {reason}",
            { { "reason", error ? error->message : "unknown error" } });
    }

    // A looked-up password has to be released with libsecret's own function, which clears the
    // memory before freeing it.
    struct SecretPasswordFree {
        void operator()(gchar* password) const { secret_password_free(password); }
    };

} // namespace

std::expected<void, std::string> SecretCredentialStore::save(
    const core::SyncAccount& account, const std::string& password)
{
    GError* raw = nullptr;
    std::string label = "Fokusari task list sync: " + account.user + " at " + account.server;
    // Server and user together are the key, so saving again for the same pair replaces the stored
    // password. The closing nullptr ends the name and value pairs.
    gboolean saved = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
        password.c_str(), nullptr, &raw, "server", account.server.c_str(), "user",
        account.user.c_str(), nullptr);
    GErrorPtr error(raw);
    if (!saved)
        return std::unexpected(problem(error));
    return {};
}

std::expected<std::optional<std::string>, std::string> SecretCredentialStore::find(
    const core::SyncAccount& account)
{
    GError* raw = nullptr;
    std::unique_ptr<gchar, SecretPasswordFree> password(secret_password_lookup_sync(schema(),
        nullptr, &raw, "server", account.server.c_str(), "user", account.user.c_str(), nullptr));
    GErrorPtr error(raw);
    // A null password means either no match or a failure, so the error is tested first; otherwise
    // a failed lookup would read as "no password saved".
    if (error)
        return std::unexpected(problem(error));
    if (!password)
        return std::nullopt;
    return std::string(password.get());
}

std::expected<void, std::string> SecretCredentialStore::forget(const core::SyncAccount& account)
{
    GError* raw = nullptr;
    secret_password_clear_sync(schema(), nullptr, &raw, "server", account.server.c_str(), "user",
        account.user.c_str(), nullptr);
    // The call's result is ignored because it is also false when nothing matched. Only a set error
    // counts, so forgetting an account that was never saved succeeds.
    GErrorPtr error(raw);
    if (error)
        return std::unexpected(problem(error));
    return {};
}

} // namespace fokusari::platform
