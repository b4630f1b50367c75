// SPDX-License-Identifier: MIT
#pragma once

// Owning handles for GLib-family objects: one alias per kind of handle, so no code
// outside this file calls an unref or free function by hand.

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace fokusari::platform {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Any GObject subclass: GtkWindow after g_object_ref_sink, WebKitWebContext, GDBusConnection, ...
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference that the caller already owns (transfer full).
template <typename T> GObjectPtr<T> adopt(T* object) { return GObjectPtr<T>(object); }

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct ApplicationInfoUnref {
    void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;

struct MemoryPressureSettingsFree {
    void operator()(WebKitMemoryPressureSettings* settings) const
    {
        webkit_memory_pressure_settings_free(settings);
    }
};
using MemoryPressureSettingsPtr
    = std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using MainLoopPtr = std::unique_ptr<GMainLoop, MainLoopUnref>;

// A GLib source id that is removed when the owner goes away.
class SourceId {
public:
    explicit SourceId(guint id = 0)
        : m_id(id)
    {
    }
    SourceId(const SourceId&) = delete;
    SourceId& operator=(const SourceId&) = delete;
    ~SourceId()
    {
        if (m_id != 0)
            g_source_remove(m_id);
    }

private:
    guint m_id;
};

} // namespace fokusari::platform
