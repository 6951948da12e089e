#pragma once
// Stereo balance and peaking-equaliser bands on the player's channel. UI thread only.
#include "audio/TIntList.h"

#include <cstdint>

class TBassSimpleFX;

// The ten default band centres, Hz.
extern const int DefaultBandHz[10];

class TBassEqalizer {
public:
    explicit TBassEqalizer(TBassSimpleFX* player);
    ~TBassEqalizer();
    TBassEqalizer(const TBassEqalizer&) = delete;
    TBassEqalizer& operator=(const TBassEqalizer&) = delete;

    void AutoLoad();
    void HzAdd(int hz);
    void HzRemove(int hz);
    void Reset();
    int Balance() const { return Rbalance; }
    void SetBalance(int value);  // limited to -100..100; put on the open channel as pan value/100
    // Puts the bands (gain 0 unless set) and then the balance on the player's new channel.
    void ApplyFX();
    const TIntList& Bands() const { return *fxHz; }
    const TIntList& Gains() const { return *fxHzpos; }
    uint32_t FxHandle() const { return fx; }  // the effect on the current channel, 0 = none

    TBassSimpleFX* bassObj;
    float BandWidth = 0.7f;  // octaves, given to every band

private:
    int32_t Rbalance = 0;
    TIntList* fxHz;
    uint32_t fx = 0;
    TIntList* fxHzpos;
};
