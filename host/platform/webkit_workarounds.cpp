// SPDX-License-Identifier: MIT
#include "platform/webkit_workarounds.hpp"

namespace fokusari::platform::webkit_workarounds {

void set_process_environment()
{
    // -- Script engine: interpreter only, 8 MiB heap floor ------------------------------
    // Why: the page keeps about 5 MiB of live script objects and makes a little garbage
    // every second. The engine collects it on timers, but those lapse now and then; the
    // garbage then piles up until an allocation limit forces a collection, by default
    // at 32 MiB of heap (measured: 1.3 MiB a minute for twenty minutes and more, then
    // given back at once). With the interpreter alone and an 8 MiB floor that limit
    // comes after a few MiB; with the compiler on (even its first tier alone) it did not
    // come for ten minutes and more, floor or not. The interpreter is fast enough for
    // this page (10,000 tasks load about 0.1 s slower, first paint 1.06 -> 1.20 s).
    // Checked by the "web process" test in tests/e2e/window.test.ts.
    // Remove when: on a newer WebKitGTK than 2.50, the product hour run with
    // JSC_useJIT=true and without JSC_largeHeapSize keeps the web process's anonymous
    // memory within a few MiB (docs/reliability.md, the hour's drift).
    g_setenv("JSC_useJIT", "false", FALSE);
    g_setenv("JSC_largeHeapSize", "8388608", FALSE);
}

GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* manager)
{
    // -- WebKit's memory poll every 5 minutes, not every 30 s ------------------------------
    // Why: at each poll a web process reads the whole of /proc/self/smaps to learn its own
    // memory use. The sound's decoders (GStreamer's libav plugin and its libraries) bring
    // about 110 libraries into the page's web process, 1,780 mappings against a bare web
    // view's 1,110, and one read costs about 17 ms of CPU against 5 ms: most of what the
    // stopped program spent beyond a bare web view. The poll only decides when a web
    // process frees its caches because its own use crossed WebKit's thresholds, which this
    // page stays far below; the machine running low on memory is watched by the host's
    // own monitor, which this leaves as it is.
    // Remove when: WebKit reads its memory use without walking every mapping, or the page
    // no longer loads GStreamer's libav decoders.
    constexpr double memory_poll_seconds = 300;
    MemoryPressureSettingsPtr memory(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), memory_poll_seconds);
    return adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
        manager, "memory-pressure-settings", memory.get(), nullptr)));
}

void set_view_settings(WebKitSettings* settings)
{
    // -- No hardware acceleration ---------------------------------------------------------
    // Why: under software GL WebKit's default policy costs the web process about 80 MiB
    // more and a once-a-second repaint about twice the CPU (measured A/B: RSS 416 against
    // 510 MiB, counting visible 8.1 against 12.8 % of a core); the screens are the same.
    // Remove when: an A/B of WebKit's default policy (bench/performance/ab_probe.py) shows no more
    // memory or CPU than "never" on the machines the program runs on.
    webkit_settings_set_hardware_acceleration_policy(
        settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // -- Timers of a hidden page keep their pace --------------------------------------------
    // Why: WebKit slows the timers of a hidden or minimized page to one tick every two
    // seconds, which would stretch a running period while the window is away. WebKitGTK
    // 2.50 offers no setting for it, only this feature flag (found by its identifier, so a
    // WebKit without it is left as it is). Measured by the drift bench with the window
    // minimized (bench/performance/bench.py --drift 25 --minimized).
    // Remove when: WebKit stops throttling hidden pages' timers, or the page no longer
    // needs its timers to fire while hidden.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

} // namespace fokusari::platform::webkit_workarounds
