#include "audio/Mpg123Source.h"

#include "audio/bass.h"

#include <mpg123.h>

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
mpg123_ssize_t MemRead(void* handle, void* buf, size_t count)
{
    return mpg123_ssize_t(static_cast<MemoryBlock*>(handle)->Read(buf, int64_t(count)));
}

off_t MemSeek(void* handle, off_t offset, int whence)
{
    return off_t(static_cast<MemoryBlock*>(handle)->Seek(offset, whence));
}

// After a seek a layer III frame may take its data from up to 511 bytes back (the bit reservoir),
// about ten frames at low bit rates; decoding that many first makes the seek exact.
constexpr long kPreFrames = 12;
}

Mpg123Source::~Mpg123Source()
{
    if (handle) {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
}

bool Mpg123Source::Start(int* error)
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });  // a no-op since 1.27, needed before
    int err = MPG123_OK;
    handle = mpg123_new(nullptr, &err);
    if (!handle) {
        *error = BASS_ERROR_MEM;
        return false;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_param(handle, MPG123_PREFRAMES, kPreFrames, 0);
    // Float samples at whatever rate and channels the stream has.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    return true;
}

bool Mpg123Source::OpenFile(const std::string& utf8Path, int* error)
{
    if (!TakeFile(utf8Path, error) || !Start(error))
        return false;
    if (mpg123_open(handle, utf8Path.c_str()) != MPG123_OK) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    return Finish(error);
}

bool Mpg123Source::OpenMemory(const void* data, int64_t size, int* error)
{
    if (!TakeMemory(data, size, error) || !Start(error))
        return false;
    if (mpg123_replace_reader_handle(handle, &MemRead, &MemSeek, nullptr) != MPG123_OK
        || mpg123_open_handle(handle, &mem) != MPG123_OK) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    return Finish(error);
}

bool Mpg123Source::Finish(int* error)
{
    *error = BASS_ERROR_FILEFORM;
    long r = 0;
    int c = 0, encoding = 0;
    if (mpg123_getformat(handle, &r, &c, &encoding) != MPG123_OK || r < 1000 || r > 384000 || c < 1 || c > 2
        || encoding != MPG123_ENC_FLOAT_32)
        return false;
    // One format for the whole stream: a later frame in another format is converted to it.
    mpg123_format_none(handle);
    if (mpg123_format(handle, r, c, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return false;
    // The frame headers read once from start to end: the exact length, and an index for seeks.
    if (mpg123_scan(handle) != MPG123_OK)
        return false;
    const off_t frames = mpg123_length(handle);
    if (frames <= 0)
        return false;
    // A source that gives no samples is not playable.
    float first[2];
    size_t got = 0;
    int rr = mpg123_read(handle, reinterpret_cast<unsigned char*>(first), sizeof(float) * size_t(c), &got);
    if (rr == MPG123_NEW_FORMAT)
        rr = mpg123_read(handle, reinterpret_cast<unsigned char*>(first), sizeof(float) * size_t(c), &got);
    if (got == 0 || mpg123_seek(handle, 0, SEEK_SET) != 0)
        return false;
    rate = int(r);
    chans = c;
    length = int64_t(frames);
    *error = BASS_OK;
    return true;
}

int Mpg123Source::Read(float* out, int frames)
{
    if (ended || frames <= 0)
        return 0;
    const size_t want = size_t(frames) * size_t(chans) * sizeof(float);
    size_t have = 0;
    while (have < want) {
        size_t got = 0;
        const int r = mpg123_read(handle, reinterpret_cast<unsigned char*>(out) + have, want - have, &got);
        have += got;
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT)
            continue;
        // The end, or damage it cannot read past.
        ended = true;
        break;
    }
    return int(have / (size_t(chans) * sizeof(float)));
}

bool Mpg123Source::Seek(int64_t frame)
{
    return SeekExact(frame, [this](int64_t to) { return mpg123_seek(handle, off_t(to), SEEK_SET) == off_t(to); });
}
