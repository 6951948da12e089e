// Temporary: the layer entry points before the engine lands. Every call fails.
#include "audio/bass.h"

namespace { thread_local int gErr = BASS_ERROR_INIT; }

extern "C" {
// Passes InitBass's version check, so init goes on to BASS_Init, fails, and throws with the "not
// Loaded" text.
DWORD BASS_GetVersion(void) { return 0x02040000; }
DWORD BASS_FX_GetVersion(void) { return 0x02040000; }
// gErr is per thread and starts as BASS_ERROR_INIT, so it reads that even on a thread that has
// made no other call.
int BASS_ErrorGetCode(void) { return gErr; }
// Each failing entry point sets gErr again before it returns, so the code read afterwards is
// always BASS_ERROR_INIT.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_GetInfo(BASS_INFO* info) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_Free(void) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_SetConfig(DWORD option, DWORD value) { gErr = BASS_ERROR_INIT; return 0; }
DWORD BASS_GetConfig(DWORD option) { gErr = BASS_ERROR_INIT; return 0; }
// Returning 0 makes LoadPlugins skip every file, so PluginExtensions stays empty.
HPLUGIN BASS_PluginLoad(const void* file, DWORD flags) { gErr = BASS_ERROR_INIT; return 0; }
const BASS_PLUGININFO* BASS_PluginGetInfo(HPLUGIN handle) { gErr = BASS_ERROR_INIT; return nullptr; }
BOOL BASS_PluginFree(HPLUGIN handle) { gErr = BASS_ERROR_INIT; return 0; }
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) { gErr = BASS_ERROR_INIT; return 0; }
HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user) { gErr = BASS_ERROR_INIT; return 0; }
// Does nothing and leaves gErr as it was.
void BASS_StreamAbortURL(void) {  }
HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq) { gErr = BASS_ERROR_INIT; return 0; }
HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_StreamFree(HSTREAM handle) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_MusicFree(HMUSIC handle) { gErr = BASS_ERROR_INIT; return 0; }
// -1 as a 64-bit value, the same failure value the real channel entry points give for positions.
QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode) { gErr = BASS_ERROR_INIT; return QWORD(-1); }
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelStop(DWORD handle) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelPause(DWORD handle) { gErr = BASS_ERROR_INIT; return 0; }
// Returns 0 whatever the handle.
DWORD BASS_ChannelIsActive(DWORD handle) { gErr = BASS_ERROR_INIT; return 0; }
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) { gErr = BASS_ERROR_INIT; return 0; }
const char* BASS_ChannelGetTags(DWORD handle, DWORD tags) { gErr = BASS_ERROR_INIT; return nullptr; }
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) { gErr = BASS_ERROR_INIT; return QWORD(-1); }
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) { gErr = BASS_ERROR_INIT; return QWORD(-1); }
// Returns -1 without touching gErr, so the code read afterwards is whatever the thread's previous
// call left.
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) { return -1; }
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos) { gErr = BASS_ERROR_INIT; return QWORD(-1); }
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelSlideAttribute(DWORD handle, DWORD attrib, float value, DWORD time) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelIsSliding(DWORD handle, DWORD attrib) { gErr = BASS_ERROR_INIT; return 0; }
DWORD BASS_ChannelGetLevel(DWORD handle) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) { gErr = BASS_ERROR_INIT; return 0; }
// Returns 0 bytes here, where the engine's version returns -1 as a DWORD on failure.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) { gErr = BASS_ERROR_INIT; return 0; }
HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_FXSetParameters(HFX handle, const void* params) { gErr = BASS_ERROR_INIT; return 0; }
BOOL BASS_FXGetParameters(HFX handle, void* params) { gErr = BASS_ERROR_INIT; return 0; }
}
