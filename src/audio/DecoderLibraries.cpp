// libsndfile and libopenmpt, loaded on first use: they and the codecs they bring cost the program
// a few milliseconds before its window can be drawn, and most listeners play MP3 (libmpg123) and
// streams (FFmpeg). These are the functions the light decoders call, each forwarding to the
// library's own; without a library its files are not opened (SndfileSource's go on to FFmpeg).
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include "platform/LoadedOnUse.h"

namespace {
void* Sndfile()
{
    static void* const lib = LoadedOnUse::Open("libsndfile.so.1", "WAV, AIFF and Ogg files go through FFmpeg");
    return lib;
}

void* Openmpt()
{
    static void* const lib = LoadedOnUse::Open("libopenmpt.so.0", "tracker modules are not played");
    return lib;
}
}

extern "C" {

ORV_FORWARD(Sndfile, SNDFILE*, sf_open, (const char* path, int mode, SF_INFO* info), (path, mode, info), nullptr)
ORV_FORWARD(Sndfile, SNDFILE*, sf_open_virtual, (SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user),
            (io, mode, info, user), nullptr)
ORV_FORWARD(Sndfile, int, sf_command, (SNDFILE* file, int command, void* data, int size), (file, command, data, size), 0)
ORV_FORWARD(Sndfile, sf_count_t, sf_readf_float, (SNDFILE* file, float* out, sf_count_t frames), (file, out, frames), 0)
ORV_FORWARD(Sndfile, sf_count_t, sf_seek, (SNDFILE* file, sf_count_t frames, int whence), (file, frames, whence), -1)
ORV_FORWARD(Sndfile, int, sf_close, (SNDFILE* file), (file), 0)

ORV_FORWARD(Openmpt, openmpt_module*, openmpt_module_create_from_memory2,
            (const void* data, size_t size, openmpt_log_func log, void* logUser, openmpt_error_func onError,
             void* errorUser, int* error, const char** errorMessage, const openmpt_module_initial_ctl* ctls),
            (data, size, log, logUser, onError, errorUser, error, errorMessage, ctls), nullptr)
ORV_FORWARD_VOID(Openmpt, openmpt_module_destroy, (openmpt_module* mod), (mod))
ORV_FORWARD(Openmpt, double, openmpt_module_get_duration_seconds, (openmpt_module* mod), (mod), 0.0)
ORV_FORWARD(Openmpt, double, openmpt_module_set_position_seconds, (openmpt_module* mod, double seconds),
            (mod, seconds), 0.0)
ORV_FORWARD(Openmpt, size_t, openmpt_module_read_interleaved_float_stereo,
            (openmpt_module* mod, int32_t rate, size_t count, float* out), (mod, rate, count, out), 0)

}  // extern "C"
