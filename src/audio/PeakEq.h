#pragma once
// Peaking-equaliser bands (RBJ biquads) on interleaved stereo floats. Not thread-safe: the owner
// guards it (the channel's lock).
#include "audio/bass.h"

#include <vector>

class PeakEq {
public:
    // Sets (or adds) band params.lBand at output rate `rate`. False on bad parameters.
    bool SetBand(const BASS_BFX_PEAKEQ& params, int rate);
    bool GetBand(int band, BASS_BFX_PEAKEQ* params) const;
    bool Empty() const { return bands.empty(); }
    // Filters `frames` stereo frames in place.
    void Process(float* stereo, int frames);
    void ResetState();

private:
    struct Band {
        BASS_BFX_PEAKEQ params{};
        bool used = false;
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1[2] = {0, 0}, z2[2] = {0, 0};
    };
    std::vector<Band> bands;
};
