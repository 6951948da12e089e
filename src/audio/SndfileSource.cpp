/*
 * Opens a WAV, AIFF or Ogg source through libsndfile, from a path or from a memory block, and then
 * serves float frames and seeks to the player. Both open paths hand the fresh handle to Finish,
 * which keeps it only when the format, channels, rate and length pass and one frame can be read.
 * On any failure there it closes the handle and leaves `file` null. Read then marks the end for
 * good on the first empty read, and Seek accepts only an exact landing on the asked frame.
 */
#include "audio/SndfileSource.h"

#include "audio/bass.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The formats this path plays. MPEG audio goes to Mpg123Source (libsndfile's seeks in VBR files
// are off), everything else to FFmpeg.
bool LightFormat(int format)
{
    // Only the container bits are compared, so a WAV holds whatever sample encoding libsndfile can
    // decode inside it.
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_OGG:
        return true;
    default:
        return false;
    }
}

using Mem = MemoryBlock;

sf_count_t MemLength(void* user) { return static_cast<Mem*>(user)->size; }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) { return static_cast<Mem*>(user)->Seek(offset, whence); }

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) { return static_cast<Mem*>(user)->Read(ptr, count); }

sf_count_t MemTell(void* user) { return static_cast<Mem*>(user)->pos; }
}

SndfileSource::~SndfileSource()
{
    if (file)
        sf_close(file);
}

bool SndfileSource::OpenFile(const std::string& utf8Path, int* error)
{
    if (!TakeFile(utf8Path, error))
        return false;
    SF_INFO info{};
    file = sf_open(utf8Path.c_str(), SFM_READ, &info);
    return Finish(error);
}

bool SndfileSource::OpenMemory(const void* data, int64_t size, int* error)
{
    if (!TakeMemory(data, size, error))
        return false;
    // The callbacks read `mem`, which must stay where it is while `file` is open; the write slot
    // is null because the block is only read.
    SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, nullptr, &MemTell};
    SF_INFO info{};
    file = sf_open_virtual(&io, SFM_READ, &info, &mem);
    return Finish(error);
}

bool SndfileSource::Finish(int* error)
{
    *error = BASS_ERROR_FILEFORM;
    // `*error` already holds BASS_ERROR_FILEFORM, so this and every later refusal reports a format
    // error.
    if (!file)
        return false;
    SF_INFO info{};
    sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    // Mono or stereo only, at 1000 to 384000 Hz, with a frame count above zero and below
    // SF_COUNT_MAX; anything else is closed here.
    if (!LightFormat(info.format) || info.channels < 1 || info.channels > 2 || info.samplerate < 1000
        || info.samplerate > 384000 || info.frames <= 0 || info.frames == SF_COUNT_MAX) {
        sf_close(file);
        file = nullptr;
        return false;
    }
    // A source that gives no samples is not playable (damaged headers, a lone tag).
    float first[2];
    // Reading one frame and seeking back to frame 0 proves the data can be decoded, and leaves the
    // first Read starting at the beginning.
    if (sf_readf_float(file, first, 1) != 1 || sf_seek(file, 0, SEEK_SET) != 0) {
        sf_close(file);
        file = nullptr;
        return false;
    }
    rate = info.samplerate;
    chans = info.channels;
    length = info.frames;
    *error = BASS_OK;
    return true;
}

int SndfileSource::Read(float* out, int frames)
{
    if (ended || frames <= 0)
        return 0;
    const sf_count_t n = sf_readf_float(file, out, frames);
    if (n <= 0) {
        ended = true;  // the end, or damage libsndfile cannot read past
        return 0;
    }
    return int(n);
}

bool SndfileSource::Seek(int64_t frame)
{
    // Succeeds only when libsndfile reports landing exactly on `to`.
    return SeekExact(frame, [this](int64_t to) { return sf_seek(file, to, SEEK_SET) == to; });
}
