// The entry table of the module "orvffmpeg.so" (see audio/FfmpegModule.h).
#include "audio/FfmpegModule.h"
#include "audio/bass.h"
#include "audio/ffmpeg/FfmpegSource.h"
#include "audio/ffmpeg/NetStream.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
// Returns null on failure, with FfmpegSource::OpenFile's code left in *error.
std::unique_ptr<AudioSource> OpenFile(const std::string& path, const std::string& demuxers, int* error)
{
    auto source = std::make_unique<FfmpegSource>();
    if (!source->OpenFile(path, demuxers, error))
        return nullptr;
    return source;
}

std::unique_ptr<AudioSource> OpenMemory(const void* data, int64_t size, const std::string& demuxers, int* error)
{
    auto source = std::make_unique<FfmpegSource>();
    if (!source->OpenMemory(data, size, demuxers, error))
        return nullptr;
    return source;
}

// A network open has two steps. NetStream::Open connects with the time-out, playlist, generation
// and cancel options copied over, then FfmpegSource demuxes through the connection's I/O. On
// success the connection goes to the caller through *connection; on failure it is released here.
std::unique_ptr<AudioSource> OpenUrl(const std::string& url, const UrlOpenOptions& o,
                                     std::shared_ptr<UrlConnection>* connection, int* error)
{
    NetStream::Options options;
    options.timeoutMs = o.timeoutMs;
    options.followPlaylists = o.followPlaylists;
    options.openGeneration = o.openGeneration;
    options.abortGeneration = o.abortGeneration;
    options.cancel = o.cancel;
    std::shared_ptr<NetStream> net = NetStream::Open(url, options, error);
    if (!net)
        return nullptr;
    // The source reads through the connection: it goes first, the connection after it.
    auto source = std::make_unique<FfmpegSource>();
    // The hook calls Abort on the connection through a raw pointer, so the connection must outlive
    // the source.
    source->abortHook = [n = net.get()] { n->Abort(); };
    if (!source->OpenStream(net->MakeIo(), net->Format(), net.get(), net->Size(), error)) {
        // A failure caused by an interrupted connection is reported as BASS_ERROR_TIMEOUT, the
        // code of an aborted URL open, not as a format error.
        if (net->Interrupted())
            *error = BASS_ERROR_TIMEOUT;
        return nullptr;
    }
    *connection = std::move(net);
    return source;
}

const FfmpegModule kModule = {kFfmpegModuleVersion, &OpenFile, &OpenMemory, &OpenUrl};
}

extern "C" __attribute__((visibility("default"))) const FfmpegModule* OrvFfmpegModule()
{
    av_log_set_level(AV_LOG_ERROR);  // damaged input is expected; its warnings are noise
    return &kModule;
}
