/*
 * Adds the effects layer to the player. InitBassFX takes the place of InitBass's output steps
 * through InitHook, which WithFxHook sets before the base constructor sets the layer up. Each new
 * channel gets the equaliser through StreamMade, and SetFloatDSP switches float samples for the
 * open file.
 */
#include "audio/TBassSimpleFX.h"

#include <stdexcept>

void OpenOutput(TWindowHandle handle, bool maxRate);  // BassSetup.cpp

void InitBassFX(TWindowHandle handle, bool maxRate)
{
    // The upper 16 bits of the version must read 2.4.
    if ((BASS_FX_GetVersion() >> 16) != 0x0204)
        throw std::runtime_error("An incorrect version of BASS_FX.DLL was loaded (2.4 is required)");
    OpenOutput(handle, maxRate);
    BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1);
    // A throwaway float stream checks whether float streams can be made; only then do later
    // streams get float samples.
    const HSTREAM probe = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, nullptr, nullptr);
    if (probe) {
        BASS_StreamFree(probe);
        FloatFlag = BASS_SAMPLE_FLOAT;
    }
}

namespace {
// Installs the effects set-up before the base constructor runs the library set-up.
TWindowHandle WithFxHook(TWindowHandle handle)
{
    // This runs while the base-class argument is evaluated, so the hook is in place before
    // TBassSimple's constructor runs.
    InitHook = &InitBassFX;
    return handle;
}
}

TBassSimpleFX::TBassSimpleFX(TWindowHandle handle, QObject* parent) : TBassSimple(WithFxHook(handle), parent)
{
    Eqalizer = new TBassEqalizer(this);
}

TBassSimpleFX::~TBassSimpleFX()
{
    delete Eqalizer;
    Eqalizer = nullptr;
}

void TBassSimpleFX::StreamMade()
{
    if (Eqalizer)
        Eqalizer->ApplyFX();
}

void TBassSimpleFX::SetFloatDSP(bool on)
{
    ProcessPause();
    // FloatFlag changes between ProcessPause and ProcessContinue, so the stream reopened there
    // picks up the new flags.
    FloatFlag = on ? uint32_t(BASS_SAMPLE_FLOAT) : 0u;
    BASS_SetConfig(BASS_CONFIG_FLOATDSP, on ? 1 : 0);
    ProcessContinue();
}
