/*
 * Holds a user stream's format and callback for Read. It has no length and cannot seek, and it
 * reports CallsBack only when a callback is set. The handle is atomic and is the value passed to
 * every callback call.
 */
#pragma once
// A user stream: samples come from a STREAMPROC (or silence when there is none).
#include "audio/AudioSource.h"
#include "audio/bass.h"

#include <atomic>
#include <vector>

class ProcSource : public AudioSource {
public:
    ProcSource(int rate, int chans, DWORD flags, STREAMPROC* proc, void* user)
        : rate(rate), chans(chans), isFloat(flags & BASS_SAMPLE_FLOAT), proc(proc), user(user) {}
    int Rate() const override { return rate; }
    int Chans() const override { return chans; }
    int64_t LengthFrames() const override { return 0; }
    bool Seek(int64_t) override { return false; }
    int Read(float* out, int frames) override;
    bool CallsBack() const override { return proc != nullptr; }

    std::atomic<DWORD> handle{0};

private:
    int rate;
    int chans;
    bool isFloat;
    STREAMPROC* proc;
    void* user;
    bool ended = false;
    std::vector<int16_t> pcm;
};
