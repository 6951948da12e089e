#pragma once
// The FFmpeg half of the layer. libavformat, libavcodec and libswresample bring some seventy
// libraries with them (video encoders, SVG, TLS stacks: about 19 MB once mapped), so they live in
// a module of their own, "orvffmpeg.so" in the program folder, loaded the first time something
// needs it: a network stream, or a file the light decoders (SndfileSource) do not open. A
// listener who plays local MP3, Ogg, WAV or AIFF files never maps them. Internal to src/audio.
#include "audio/AudioSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The network connection behind a stream; the channel keeps it alive while it plays.
class UrlConnection {
public:
    virtual ~UrlConnection() = default;
    // The connect was given up: time-out, the layer-wide abort, or the caller's cancel. Any thread.
    virtual bool Interrupted() const = 0;
    // The connect is over: the layer-wide abort no longer applies, reads keep their time-out.
    virtual void OpenDone() = 0;
};

struct UrlOpenOptions {
    int timeoutMs = 10000;
    bool followPlaylists = false;
    uint64_t openGeneration = 0;  // the open is aborted when *abortGeneration reaches it
    const std::atomic<uint64_t>* abortGeneration = nullptr;  // the layer's (owned by it)
    // Set: this open is aborted. Shared, because the connection reads it until the open is over,
    // which may be after the caller has let go of its request.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// The module's entry table. Every function may be called from any thread and blocks while it
// opens; each returns null with *error set to a BASS_ERROR_* code when it cannot open.
struct FfmpegModule {
    int version;  // kFfmpegModuleVersion of the build that made the module
    // A local file (UTF-8 path). `demuxers`: comma-separated libavformat names accepted ("mp3,ogg").
    std::unique_ptr<AudioSource> (*openFile)(const std::string& path, const std::string& demuxers, int* error);
    // A memory block, which must outlive the source.
    std::unique_ptr<AudioSource> (*openMemory)(const void* data, int64_t size, const std::string& demuxers,
                                               int* error);
    // An http/https URL: connects (following playlists when asked), then opens its audio.
    std::unique_ptr<AudioSource> (*openUrl)(const std::string& url, const UrlOpenOptions& options,
                                            std::shared_ptr<UrlConnection>* connection, int* error);
};

constexpr int kFfmpegModuleVersion = 2;
// The module exports this one function (extern "C").
using FfmpegModuleQueryFn = const FfmpegModule* (*)();

// Loads the module on the first call: from the program folder, else from the build's program
// folder (tests run from elsewhere). Any thread; blocks while the libraries load (tens of ms);
// later calls return at once. Null when it cannot be loaded; it is not tried again.
const FfmpegModule* LoadFfmpegModule();
// The module is loaded (for tests and benchmarks).
bool FfmpegModuleLoaded();
