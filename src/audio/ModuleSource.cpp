/*
 * Loads a tracker module whole into memory and renders it through libopenmpt as interleaved stereo
 * floats at a rate fixed at open. Open reads the file and hands the bytes to OpenMemory, which
 * creates the module and derives the length in frames for Read and Seek.
 */
#include "audio/ModuleSource.h"

#include "audio/bass.h"

#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <vector>

namespace {
constexpr int64_t kMaxModule = 64 << 20;
}

ModuleSource::~ModuleSource()
{
    if (mod)
        openmpt_module_destroy(mod);
}

bool ModuleSource::Open(const std::string& utf8Path, int renderRate, int* error)
{
    FILE* f = fopen(utf8Path.c_str(), "rb");
    if (!f) {
        *error = BASS_ERROR_FILEOPEN;
        return false;
    }
    std::vector<char> data;
    int64_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0)
        size = ftello(f);
    // An empty file, a file over the cap, a failed seek or a short read all leave data empty,
    // which is reported as a format error rather than an open error.
    if (size > 0 && size <= kMaxModule && fseeko(f, 0, SEEK_SET) == 0) {
        data.resize(size_t(size));
        if (fread(data.data(), 1, data.size(), f) != data.size())
            data.clear();
    }
    fclose(f);
    if (data.empty()) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    return OpenMemory(data.data(), int64_t(data.size()), renderRate, error);
}

bool ModuleSource::OpenMemory(const void* data, int64_t size, int renderRate, int* error)
{
    if (!data || size <= 0 || size > kMaxModule) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    fileSize = size;
    rate = renderRate > 0 ? renderRate : 44100;
    mod = openmpt_module_create_from_memory2(data, size_t(size), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
    if (!mod) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    const double seconds = openmpt_module_get_duration_seconds(mod);
    // Example: 180.5 seconds at 48000 Hz gives 8664000 frames; a duration of zero or less, or of a
    // million seconds or more, gives length 0.
    length = seconds > 0 && seconds < 1e6 ? int64_t(seconds * rate) : 0;
    return true;
}

int ModuleSource::Read(float* out, int frames)
{
    if (!mod)
        return 0;
    return int(openmpt_module_read_interleaved_float_stereo(mod, int32_t(rate), size_t(frames), out));
}

bool ModuleSource::Seek(int64_t frame)
{
    if (!mod)
        return false;
    // Frames become seconds at the render rate, so frame 88200 at 44100 Hz seeks to 2.0 s.
    openmpt_module_set_position_seconds(mod, double(frame) / rate);
    return true;
}
