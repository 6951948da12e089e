/*
 * Pulls samples from a user STREAMPROC as floats, converting 16-bit samples through a scratch
 * buffer, or gives silence when there is no callback.
 */
#include "audio/ProcSource.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kStreamProcEnd = 0x80000000u;
}

int ProcSource::Read(float* out, int frames)
{
    if (ended)
        return 0;
    if (!proc) {
        std::fill(out, out + size_t(frames) * size_t(chans), 0.0f);
        return frames;
    }
    const DWORD frameBytes = DWORD(chans) * (isFloat ? 4u : 2u);
    const DWORD want = DWORD(frames) * frameBytes;
    DWORD got;
    if (isFloat) {
        got = proc(handle, out, want, user);
    } else {
        pcm.resize(size_t(frames) * size_t(chans));
        got = proc(handle, pcm.data(), want, user);
    }
    // The high bit of the result marks the end. The rest is a byte count, capped at the request
    // and cut to whole frames: 1030 bytes of stereo 16-bit gives 257 frames.
    if (got & kStreamProcEnd)
        ended = true;
    const int n = int(std::min(got & ~kStreamProcEnd, want) / frameBytes);
    if (!isFloat)
        for (int i = 0; i < n * chans; ++i)
            out[i] = float(pcm[size_t(i)]) / 32768.0f;
    return n;
}
