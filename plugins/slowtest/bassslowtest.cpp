// Test plug-in "bassslowtest.so": "*.slowtone" files are 10 s of a 440 Hz tone. Loading the
// library, opening a file and closing a decoder each take kSlowMs, as a plug-in reading from a
// slow disk or closing a network connection might.
#include "audio/BassPluginApi.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>
#include <thread>

struct OrvDecoder {
    int64_t frame = 0;
};

namespace {
constexpr int kSlowMs = 150;
constexpr int kRate = 44100;
constexpr int64_t kLength = int64_t(kRate) * 10;

void Slow() { std::this_thread::sleep_for(std::chrono::milliseconds(kSlowMs)); }

struct SlowLoad {
    SlowLoad() { Slow(); }
} slowLoad;

const BASS_PLUGINFORM kFormats[] = {{0x1F000, "Slow test tone", "*.slowtone"}};

OrvDecoder* Open(const char* path, OrvStreamInfo* info, int* error)
{
    Slow();
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    char magic[9] = {};
    const bool ours = f && std::fread(magic, 1, 8, f) == 8 && std::string_view(magic) == "SLOWTONE";
    if (f)
        std::fclose(f);
    if (!ours) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    info->rate = kRate;
    info->chans = 2;
    info->length = kLength;
    info->fileSize = 8;
    return new (std::nothrow) OrvDecoder;
}

int Read(OrvDecoder* d, float* out, int frames)
{
    int n = 0;
    for (; n < frames && d->frame < kLength; ++n, ++d->frame)
        out[2 * n] = out[2 * n + 1] = 0.25f * float(std::sin(2 * M_PI * 440.0 * double(d->frame) / kRate));
    return n;
}

int Seek(OrvDecoder* d, int64_t frame)
{
    d->frame = frame;
    return 1;
}

void Close(OrvDecoder* d)
{
    Slow();
    delete d;
}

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
