/*
 * Keeps the equaliser's band centres, each band's gain and the stereo balance, and puts them on
 * the player's channel. `fxHz` holds the centres and `fxHzpos` the gains at the same indices, so
 * every add or remove touches both. ApplyFX is the step that makes one peaking effect and sets
 * each band in list order.
 */
#include "audio/TBassEqalizer.h"

#include "audio/TBassSimpleFX.h"

#include <algorithm>

const int DefaultBandHz[10] = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

TBassEqalizer::TBassEqalizer(TBassSimpleFX* player)
    : bassObj(player), fxHz(new TIntList), fxHzpos(new TIntList)
{
    BandWidth = 0.7f;
}

TBassEqalizer::~TBassEqalizer()
{
    delete fxHz;
    delete fxHzpos;
}

void TBassEqalizer::AutoLoad()
{
    fxHz->Clear();
    fxHzpos->Clear();
    for (int hz : DefaultBandHz)
        HzAdd(hz);
}

void TBassEqalizer::HzAdd(int hz)
{
    // A centre already in the list is ignored, so each band appears once.
    if (fxHz->indexOf(hz) >= 0)
        return;
    // With a channel open, the player is reset before the list changes.
    if (bassObj->Status() != PlayerStatus::NothingOpen)
        bassObj->Reset();
    fxHz->Add(hz);
    fxHzpos->Add(0);
}

void TBassEqalizer::HzRemove(int hz)
{
    const int index = fxHz->indexOf(hz);
    if (index < 0)
        return;
    if (bassObj->Status() != PlayerStatus::NothingOpen)
        bassObj->Reset();
    // Both lists lose the same index, so every centre keeps its own gain.
    fxHzpos->Delete(index);
    fxHz->Delete(index);
}

void TBassEqalizer::Reset()
{
    if (bassObj->Status() != PlayerStatus::NothingOpen)
        bassObj->FreeStream();
    fxHz->Clear();
    fxHzpos->Clear();
    SetBalance(0);
}

void TBassEqalizer::SetBalance(int value)
{
    // For example, 150 is stored as 100 and sent as pan 1.0, and -40 is sent as -0.4.
    Rbalance = std::clamp(value, -100, 100);
    if (bassObj->Status() != PlayerStatus::NothingOpen)
        BASS_ChannelSetAttribute(bassObj->Stream, BASS_ATTRIB_PAN, float(Rbalance) / 100.0f);
}

// The stored balance goes on every new channel, with or without bands, so the sound matches the
// balance slider after a track change.
void TBassEqalizer::ApplyFX()
{
    if (bassObj->Status() == PlayerStatus::NothingOpen)
        return;
    if (fxHz->Count() > 0) {
        // A single effect carries every band; band i is the i-th centre in the list.
        fx = BASS_ChannelSetFX(bassObj->Stream, BASS_FX_BFX_PEAKEQ, 0);
        BASS_BFX_PEAKEQ band{};
        band.fBandwidth = BandWidth;
        band.fQ = 0;
        // -1 puts each band on all of the channel's channels.
        band.lChannel = -1;
        for (int i = 0; i < fxHz->Count(); ++i) {
            band.lBand = i;
            band.fCenter = float(fxHz->GetValue(i));
            band.fGain = float(fxHzpos->GetValue(i));
            BASS_FXSetParameters(fx, &band);
        }
    }
    SetBalance(Rbalance);
}
