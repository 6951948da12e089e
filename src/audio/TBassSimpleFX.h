#pragma once
// The player the main window creates: TBassSimple plus float processing and an equaliser that
// sets the stereo balance and can put peaking-equaliser bands on the channel. UI thread only.
#include "audio/TBassEqalizer.h"
#include "audio/TBassSimple.h"

// Opens the output in place of InitBass's own steps; checks the effects version first.
void InitBassFX(TWindowHandle handle, bool maxRate);

class TBassSimpleFX : public TBassSimple {
    Q_OBJECT
public:
    explicit TBassSimpleFX(TWindowHandle handle, QObject* parent = nullptr);
    ~TBassSimpleFX() override;

    bool FloatDSP() const { return FloatFlag == BASS_SAMPLE_FLOAT; }
    // Reopens the open file with or without float samples, keeping position and state.
    void SetFloatDSP(bool on);

    TBassEqalizer* Eqalizer = nullptr;

    // Balance shortcut for the main window: Eqalizer's Balance, -100 (left)..100 (right).
    int Balance() const { return Eqalizer->Balance(); }
    void SetBalance(int value) { Eqalizer->SetBalance(value); }

protected:
    void StreamMade() override;  // puts the equaliser and the balance on the new channel
};
