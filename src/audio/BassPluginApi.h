#pragma once
/* The C interface between the audio layer and a format plug-in ("bass*.so").
 *
 * A plug-in exports one function, OrvPluginQuery, returning a table that lives as long as the
 * plug-in is loaded. The layer calls the table's functions from one thread at a time per decoder
 * (the channel's decode thread); different decoders may be used on different threads at once. */
#include "audio/bass.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORV_PLUGIN_INTERFACE 1

typedef struct OrvDecoder OrvDecoder;

typedef struct OrvStreamInfo {
    int rate;           /* Hz */
    int chans;          /* 1 or 2 */
    int64_t length;     /* frames; -1 unknown */
    int64_t fileSize;   /* bytes; -1 unknown */
} OrvStreamInfo;

typedef struct OrvPluginTable {
    DWORD interfaceVersion;  /* ORV_PLUGIN_INTERFACE */
    BASS_PLUGININFO info;    /* version and the formats with their extension lists */
    /* Opens a file (UTF-8 path). Returns NULL and sets *error (BASS_ERROR_*) when it cannot. */
    OrvDecoder* (*open)(const char* path, OrvStreamInfo* info, int* error);
    /* Reads up to `frames` interleaved float frames; returns the frames read, 0 at the end. */
    int (*read)(OrvDecoder* d, float* out, int frames);
    /* Moves to `frame` exactly; returns 0 when it cannot. */
    int (*seek)(OrvDecoder* d, int64_t frame);
    void (*close)(OrvDecoder* d);
} OrvPluginTable;

typedef const OrvPluginTable* (*OrvPluginQueryFn)(void);

#ifdef __cplusplus
}
#endif
