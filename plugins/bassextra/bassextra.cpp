// Format plug-in "bassextra.so": FLAC, Opus and MPEG-4 audio (AAC/ALAC) files through FFmpeg.
// FFmpeg is the layer's module (orvffmpeg.so beside the plug-in), loaded on the first open: a
// program that loads the plug-in at start but never plays these formats does not map FFmpeg.
#include "audio/BassPluginApi.h"
#include "audio/FfmpegModule.h"

#include <new>

struct OrvDecoder {
    std::unique_ptr<AudioSource> source;
};

namespace {
const BASS_PLUGINFORM kFormats[] = {
    {0x10900, "FLAC", "*.flac"},
    {0x11200, "Opus", "*.opus"},
    {0x10B00, "MPEG-4 audio", "*.m4a;*.mp4;*.aac"},
};

OrvDecoder* Open(const char* path, OrvStreamInfo* info, int* error)
{
    const FfmpegModule* ffmpeg = LoadFfmpegModule();
    if (!ffmpeg) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    auto* d = new (std::nothrow) OrvDecoder;
    if (!d) {
        *error = BASS_ERROR_MEM;
        return nullptr;
    }
    if (!path || !(d->source = ffmpeg->openFile(path, "flac,ogg,mov,aac", error))) {
        delete d;
        return nullptr;
    }
    info->rate = d->source->Rate();
    info->chans = d->source->Chans();
    info->length = d->source->LengthFrames();
    info->fileSize = d->source->FileSize();
    return d;
}

int Read(OrvDecoder* d, float* out, int frames) { return d->source->Read(out, frames); }
int Seek(OrvDecoder* d, int64_t frame) { return d->source->Seek(frame) ? 1 : 0; }
void Close(OrvDecoder* d) { delete d; }

const OrvPluginTable kTable = {
    ORV_PLUGIN_INTERFACE,
    {0x02040000, DWORD(sizeof kFormats / sizeof kFormats[0]), kFormats},
    &Open,
    &Read,
    &Seek,
    &Close,
};
}

extern "C" __attribute__((visibility("default"))) const OrvPluginTable* OrvPluginQuery(void)
{
    return &kTable;
}
