#pragma once
// Shared helpers of the layer's C entry points: the calling thread's error code, the engine and
// the channel lookup. Internal to src/audio.
#include "audio/Engine.h"

#include <string>

namespace BassApi {
inline thread_local int gError = BASS_OK;
inline thread_local std::string gTagCopy;  // what BASS_ChannelGetTags returned last on this thread

template <class T>
T Fail(int code, T value)
{
    gError = code;
    return value;
}

template <class T>
T Ok(T value)
{
    gError = BASS_OK;
    return value;
}

inline Engine& E() { return Engine::Get(); }

// The channel for `handle`, or null with BASS_ERROR_HANDLE set.
inline std::shared_ptr<Channel> Ch(DWORD handle)
{
    auto ch = E().Find(handle);
    if (!ch)
        gError = BASS_ERROR_HANDLE;
    return ch;
}
}
