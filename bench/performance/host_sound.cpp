// SPDX-License-Identifier: MIT
// The program with its clips played by the host instead of the page, built only to be
// measured against the product (bench/reliability/sound.bench.ts, SOUND_PLACEMENTS).
// It is the automation build, with a page bundled with FOKUSARI_SOUND_IN_HOST (its
// audio port posts each load and play here and never opens Web Audio), and a player
// that makes each play a GStreamer playbin whose audio filter is a volume element: the
// gain is applied in the program's own audio path, since a stream volume asked of the
// sound server may be ignored. The clips are written once, from the bundle, into a
// private temporary folder. Each play builds a pipeline, dropped at its end; at load one
// is prerolled and dropped, so that the decoder and the sink are loaded and the sound
// server reached before the first play, as the page's clips are decoded and its output
// opened before theirs. (A pipeline kept prerolled per clip was tried: after a minute
// paused, the sound server dropped what its sink wrote as an overflow, and nothing was
// heard.)

#include "fokusari/core/asset_bundle.hpp"
#include "fokusari/core/host_config.hpp"
#include "fokusari/core/request_path.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/shell.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gst/gst.h>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>
#include <webkit2/webkit2.h>

namespace {

using fokusari::platform::GCharPtr;

// Drops a pipeline: stopped, then its last reference released.
void drop(GstElement* playbin)
{
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}

class HostSoundPlayer {
public:
    explicit HostSoundPlayer(const fokusari::core::AssetBundle& bundle)
        : m_bundle(bundle)
    {
    }
    HostSoundPlayer(const HostSoundPlayer&) = delete;
    HostSoundPlayer& operator=(const HostSoundPlayer&) = delete;

    // The clips' copies go with the program.
    ~HostSoundPlayer()
    {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    void attach(WebKitUserContentManager* manager)
    {
        g_signal_connect(manager, "script-message-received::fokusariHostSound",
            G_CALLBACK(&HostSoundPlayer::on_message), this);
        webkit_user_content_manager_register_script_message_handler(manager, "fokusariHostSound");
    }

private:
    // A clip's pipeline and what its bus watch needs.
    struct Pipeline {
        HostSoundPlayer* player;
        GstElement* playbin; // owned
        GstElement* volume; // playbin's
        enum class Kind { Once, Warm } kind;
    };

    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
    {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value))
            return;
        GCharPtr text(jsc_value_to_string(value));
        // What the page sends is outside input: a bounded object of a known shape.
        auto message = nlohmann::json::parse(text.get(), nullptr, false);
        if (!message.is_object() || !message["path"].is_string() || !message["op"].is_string())
            return;
        auto* player = static_cast<HostSoundPlayer*>(self);
        const std::string path = message["path"];
        if (message["op"] == "load") {
            player->load(path);
        } else if (message["op"] == "play") {
            double gain = message["gain"].is_number() ? message["gain"].get<double>() : 1.0;
            player->play(path, std::clamp(gain, 0.0, 1.0));
        }
    }

    void load(const std::string& path)
    {
        if (m_files.contains(path))
            return;
        if (auto file = file_of(path))
            start(*file, Pipeline::Kind::Warm);
    }

    void play(const std::string& path, double gain)
    {
        // When the host had the play (CLOCK_MONOTONIC, as the bench's clock): the bench
        // splits the latency into the page's message and the pipeline's start.
        std::cerr << "host sound: play " << path << " at " << g_get_monotonic_time() << " us\n";
        auto file = file_of(path);
        if (!file)
            return;
        if (auto* once = start(*file, Pipeline::Kind::Once)) {
            g_object_set(once->volume, "volume", gain, nullptr);
            gst_element_set_state(once->playbin, GST_STATE_PLAYING);
        }
    }

    // The clip's file, written from the bundle on the first call; nullopt when the
    // bundle has no such clip.
    std::optional<std::filesystem::path> file_of(const std::string& path)
    {
        if (auto known = m_files.find(path); known != m_files.end())
            return known->second;
        if (!path.starts_with("/sounds/") || path.size() > 200)
            return std::nullopt;
        const auto* entry = m_bundle.find(fokusari::core::bundle_key_of(path));
        auto bytes = entry ? fokusari::core::decode_entry(*entry) : std::nullopt;
        if (!bytes)
            return std::nullopt;
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        if (m_folder.empty()) {
            GCharPtr folder(g_dir_make_tmp("fokusari-host-sound-XXXXXX", nullptr));
            if (!folder)
                return std::nullopt;
            m_folder = folder.get();
        }
        auto file = m_folder / std::filesystem::path(path).filename();
        std::ofstream(file, std::ios::binary).write(bytes->data(), std::streamsize(bytes->size()));
        m_files.emplace(path, file);
        return file;
    }

    // A new pipeline on the file, prerolling (paused); a once pipeline is then set
    // playing by the caller. Null when GStreamer lacks playbin or volume.
    Pipeline* start(const std::filesystem::path& file, Pipeline::Kind kind)
    {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* volume = gst_element_factory_make("volume", nullptr);
        if (!playbin || !volume) {
            std::cerr << "host sound: playbin or volume is missing\n";
            if (volume)
                gst_object_unref(gst_object_ref_sink(volume));
            if (playbin)
                gst_object_unref(gst_object_ref_sink(playbin));
            return nullptr;
        }
        gst_object_ref_sink(playbin);
        GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
        // No video: the clips are audio, and a video sink is never built.
        g_object_set(playbin, "uri", uri.get(), "audio-filter", volume, "flags", 0x2, nullptr);
        auto& pipeline = m_pipelines.emplace_back(
            std::make_unique<Pipeline>(Pipeline { this, playbin, volume, kind }));
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_add_watch(bus, &HostSoundPlayer::on_bus, pipeline.get());
        gst_object_unref(bus);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        return pipeline.get();
    }

    // From the main loop: a once pipeline is dropped at its end, a warm one once
    // prerolled, either on an error.
    static gboolean on_bus(GstBus*, GstMessage* message, gpointer data)
    {
        auto* pipeline = static_cast<Pipeline*>(data);
        using Kind = Pipeline::Kind;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::cerr << "host sound: " << (error ? error->message : "error") << '\n';
            g_clear_error(&error);
            return pipeline->player->forget(pipeline);
        }
        case GST_MESSAGE_ASYNC_DONE:
            return pipeline->kind == Kind::Warm ? pipeline->player->forget(pipeline)
                                                : G_SOURCE_CONTINUE;
        case GST_MESSAGE_EOS:
            return pipeline->player->forget(pipeline);
        default:
            return G_SOURCE_CONTINUE;
        }
    }

    gboolean forget(Pipeline* pipeline)
    {
        drop(pipeline->playbin);
        std::erase_if(m_pipelines, [pipeline](const auto& kept) { return kept.get() == pipeline; });
        return G_SOURCE_REMOVE;
    }

    const fokusari::core::AssetBundle& m_bundle;
    std::filesystem::path m_folder;
    std::map<std::string, std::filesystem::path> m_files;
    std::vector<std::unique_ptr<Pipeline>> m_pipelines;
};

HostSoundPlayer& player()
{
    static HostSoundPlayer instance(fokusari::core::embedded_asset_bundle());
    return instance;
}

} // namespace

extern const char* const automation_page_hook;

int main()
{
    const fokusari::platform::TestAccess test_access { .webdriver_allowed = true,
        .page_hook = automation_page_hook,
        .pick_own_sound_from_file = true,
        .content_hook = [](WebKitUserContentManager* manager) { player().attach(manager); } };
    auto config = fokusari::core::make_host_config();
    auto result = fokusari::platform::run_shell(
        config, fokusari::core::embedded_asset_bundle(), test_access);
    if (!result) {
        std::cerr << "Fokusari: the desktop application failed to run: " << result.error() << '\n';
        return 101;
    }
    return 0;
}
