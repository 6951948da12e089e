#pragma once
// Orvanta's audio layer: a BASS-style C interface of our own, built on FFmpeg, libopenmpt and SDL2.
//
// Handles are 32-bit; 0 is a failure and BASS_ErrorGetCode() (per thread) tells why. Positions and
// lengths are byte counts of the decoded sample data (frames x channels x 2, or x 4 for float
// channels). Every function may be called from any thread; none of them calls back into the caller
// except the sync procedures, which run on the layer's own sync thread.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int BOOL;
typedef DWORD HSTREAM;  // a sample stream (file, memory, URL or user stream)
typedef DWORD HMUSIC;   // a tracker module
typedef DWORD HSYNC;
typedef DWORD HPLUGIN;
typedef DWORD HFX;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Error codes given by BASS_ErrorGetCode.
enum {
    BASS_OK = 0,
    BASS_ERROR_MEM = 1,
    BASS_ERROR_FILEOPEN = 2,
    BASS_ERROR_DRIVER = 3,
    BASS_ERROR_BUFLOST = 4,
    BASS_ERROR_HANDLE = 5,
    BASS_ERROR_FORMAT = 6,
    BASS_ERROR_POSITION = 7,
    BASS_ERROR_INIT = 8,
    BASS_ERROR_START = 9,
    BASS_ERROR_ALREADY = 14,
    BASS_ERROR_NOCHAN = 18,
    BASS_ERROR_ILLTYPE = 19,
    BASS_ERROR_ILLPARAM = 20,
    BASS_ERROR_NO3D = 21,
    BASS_ERROR_NOEAX = 22,
    BASS_ERROR_DEVICE = 23,
    BASS_ERROR_NOPLAY = 24,
    BASS_ERROR_FREQ = 25,
    BASS_ERROR_NOTFILE = 27,
    BASS_ERROR_NOHW = 29,
    BASS_ERROR_EMPTY = 31,
    BASS_ERROR_NONET = 32,
    BASS_ERROR_CREATE = 33,
    BASS_ERROR_NOFX = 34,
    BASS_ERROR_NOTAVAIL = 37,
    BASS_ERROR_DECODE = 38,
    BASS_ERROR_DX = 39,
    BASS_ERROR_TIMEOUT = 40,
    BASS_ERROR_FILEFORM = 41,
    BASS_ERROR_SPEAKER = 42,
    BASS_ERROR_VERSION = 43,
    BASS_ERROR_CODEC = 44,
    BASS_ERROR_ENDED = 45,
    BASS_ERROR_UNKNOWN = -1
};

// Options of BASS_SetConfig / BASS_GetConfig.
enum {
    BASS_CONFIG_FLOATDSP = 9,        // 1: effects get float samples (always true here; stored)
    BASS_CONFIG_NET_TIMEOUT = 11,    // connect and read time-out of network streams, ms (<= 10000)
    BASS_CONFIG_NET_BUFFER = 12,     // network buffer length, ms (default 5000)
    BASS_CONFIG_NET_PREBUF = 15,     // % of the network buffer filled before playback starts
    BASS_CONFIG_NET_PLAYLIST = 21    // 1: a playlist behind a URL is followed
};

// Stream and module flags.
enum {
    BASS_SAMPLE_FLOAT = 0x100,         // 32-bit float sample data (affects byte counts)
    BASS_MUSIC_PRESCAN = 0x20000,      // compute the module's length when loading
    BASS_STREAM_AUTOFREE = 0x40000,    // the layer frees the channel when it has ended
    BASS_UNICODE = 0x80000000u         // file names are UTF-16
};

// Sync types of BASS_ChannelSetSync.
enum {
    BASS_SYNC_END = 2,     // the end of the channel was heard
    BASS_SYNC_META = 4,    // the audio following new stream metadata is heard
    BASS_SYNC_FREE = 8,    // the channel was freed
    BASS_SYNC_SETPOS = 11  // the position was set
};

// Channel attributes.
enum { BASS_ATTRIB_FREQ = 1, BASS_ATTRIB_VOL = 2, BASS_ATTRIB_PAN = 3 };

// Tag types of BASS_ChannelGetTags.
enum {
    BASS_TAG_ID3 = 0,   // 128-byte ID3v1 record of a file
    BASS_TAG_HTTP = 3,  // HTTP response headers: "name: value" strings, then an empty one
    BASS_TAG_ICY = 4,   // ICY headers, same form
    BASS_TAG_META = 5   // the raw ICY metadata block, zero-terminated
};

// BASS_ChannelIsActive results.
enum { BASS_ACTIVE_STOPPED = 0, BASS_ACTIVE_PLAYING = 1, BASS_ACTIVE_STALLED = 2, BASS_ACTIVE_PAUSED = 3 };

// Position modes, file position modes, data flags, effect types.
enum { BASS_POS_BYTE = 0 };
enum { BASS_FILEPOS_CURRENT = 0, BASS_FILEPOS_DOWNLOAD = 1, BASS_FILEPOS_END = 2, BASS_FILEPOS_START = 3 };
#define BASS_DATA_FFT512 0x80000001u  // 256 magnitudes of a 512-sample FFT of what is heard
#define BASS_DATA_AVAILABLE 0
enum { BASS_FX_BFX_PEAKEQ = 0x10004 };

// Device information; the 7th member is the highest rate the device supports.
typedef struct BASS_INFO {
    DWORD flags;
    DWORD hwsize;
    DWORD hwfree;
    DWORD freesam;
    DWORD free3d;
    DWORD minrate;
    DWORD maxrate;
    DWORD latency;  // ms from mixing to hearing
    DWORD freq;     // the output rate in use
} BASS_INFO;

typedef struct BASS_CHANNELINFO {
    DWORD freq;   // sample rate of the source, Hz
    DWORD chans;  // channel count of the source
    DWORD flags;
    DWORD ctype;
    DWORD origres;
    HPLUGIN plugin;
} BASS_CHANNELINFO;

typedef struct BASS_PLUGINFORM {
    DWORD ctype;
    const char* name;
    const char* exts;  // "*.flac;*.opus"
} BASS_PLUGINFORM;

typedef struct BASS_PLUGININFO {
    DWORD version;
    DWORD formatc;
    const BASS_PLUGINFORM* formats;
} BASS_PLUGININFO;

// Parameters of the peaking equaliser (BASS_FX_BFX_PEAKEQ).
typedef struct BASS_BFX_PEAKEQ {
    int lBand;          // band index, 0-based
    float fBandwidth;   // octaves; used when fQ is 0
    float fQ;           // quality; 0 = take fBandwidth
    float fCenter;      // Hz
    float fGain;        // dB, -15..15
    int lChannel;       // -1: all channels, else a bit mask of channels
} BASS_BFX_PEAKEQ;

// Called on the layer's sync thread; must not block long.
typedef void SYNCPROC(HSYNC handle, DWORD channel, DWORD data, void* user);
// Fills `buffer` with up to `length` bytes; returns the bytes written (user streams).
typedef DWORD STREAMPROC(HSTREAM handle, void* buffer, DWORD length, void* user);
typedef void DOWNLOADPROC(const void* buffer, DWORD length, void* user);

DWORD BASS_GetVersion(void);     // 0x0204xxxx
DWORD BASS_FX_GetVersion(void);  // 0x0204xxxx
int BASS_ErrorGetCode(void);     // error of the calling thread's last call

// Opens the output. device -1 = default; freq in Hz. Falls back to a silent device paced in real
// time when no output can be opened.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid);
BOOL BASS_GetInfo(BASS_INFO* info);
BOOL BASS_Free(void);
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);

// Loads a format plug-in ("bass*.so"). With BASS_UNICODE the name is UTF-16, else UTF-8.
HPLUGIN BASS_PluginLoad(const void* file, DWORD flags);
const BASS_PLUGININFO* BASS_PluginGetInfo(HPLUGIN handle);
BOOL BASS_PluginFree(HPLUGIN handle);

// mem TRUE: `file` is a memory block of `length` bytes that must outlive the channel.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// Blocks until the stream plays or fails (at most the net time-out per attempt).
HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user);
// Aborts every BASS_StreamCreateURL in progress on any thread (it then fails with BASS_ERROR_TIMEOUT).
void BASS_StreamAbortURL(void);
HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq);
HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user);
BOOL BASS_StreamFree(HSTREAM handle);
BOOL BASS_MusicFree(HMUSIC handle);
QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelStop(DWORD handle);
BOOL BASS_ChannelPause(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
const char* BASS_ChannelGetTags(DWORD handle, DWORD tags);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);  // what is heard
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);    // (QWORD)-1 when unknown
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value);
// Moves an attribute to `value` over `time` ms.
BOOL BASS_ChannelSlideAttribute(DWORD handle, DWORD attrib, float value, DWORD time);
BOOL BASS_ChannelIsSliding(DWORD handle, DWORD attrib);
DWORD BASS_ChannelGetLevel(DWORD handle);  // low word left, high word right, 0..32768
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
// BASS_DATA_FFT512: 256 floats. Returns the bytes written, (DWORD)-1 on failure.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority);
BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx);
BOOL BASS_FXSetParameters(HFX handle, const void* params);
BOOL BASS_FXGetParameters(HFX handle, void* params);

#ifdef __cplusplus
}
#endif
