// libpulse, loaded on first use: with libsndfile and the codecs it brings it costs the program a
// few milliseconds before its window can be drawn, and the output is opened after the window is
// up. These are the libpulse functions the output calls, each forwarding to the library's own;
// without the library the output fails to open and the layer falls back to SDL's outputs.
#include <pulse/pulseaudio.h>

#include "platform/LoadedOnUse.h"

namespace {
// Opens libpulse the first time any forward below needs it. The function-local static is
// initialised once, even when several threads call at the same moment, and every later call
// returns that same result without trying to open the library again.
void* Pulse()
{
    // The name asks for the soname with major version 0, which is the one libpulse installs. The
    // second string goes to LoadedOnUse::Open with it.
    static void* const lib = LoadedOnUse::Open("libpulse.so.0", "sound goes through SDL");
    // The value after each argument list in the forwards below is what the output sees when the
    // library is absent. A null main loop makes PulseOutput::Connect fail at its first step, calls
    // that return int give -1, state queries give the failed states, and pa_strerror reports that
    // PulseAudio is not available.
    return lib;
}
}

extern "C" {

// The main loop.
ORV_FORWARD(Pulse, pa_threaded_mainloop*, pa_threaded_mainloop_new, (void), (), nullptr)
ORV_FORWARD_VOID(Pulse, pa_threaded_mainloop_free, (pa_threaded_mainloop* m), (m))
ORV_FORWARD(Pulse, int, pa_threaded_mainloop_start, (pa_threaded_mainloop* m), (m), -1)
ORV_FORWARD_VOID(Pulse, pa_threaded_mainloop_stop, (pa_threaded_mainloop* m), (m))
ORV_FORWARD_VOID(Pulse, pa_threaded_mainloop_lock, (pa_threaded_mainloop* m), (m))
ORV_FORWARD_VOID(Pulse, pa_threaded_mainloop_unlock, (pa_threaded_mainloop* m), (m))
ORV_FORWARD_VOID(Pulse, pa_threaded_mainloop_wait, (pa_threaded_mainloop* m), (m))
ORV_FORWARD_VOID(Pulse, pa_threaded_mainloop_signal, (pa_threaded_mainloop* m, int wait), (m, wait))
ORV_FORWARD(Pulse, pa_mainloop_api*, pa_threaded_mainloop_get_api, (pa_threaded_mainloop* m), (m), nullptr)
ORV_FORWARD_VOID(Pulse, pa_threaded_mainloop_set_name, (pa_threaded_mainloop* m, const char* name), (m, name))

// Properties, clocks and errors.
ORV_FORWARD(Pulse, pa_proplist*, pa_proplist_new, (void), (), nullptr)
ORV_FORWARD_VOID(Pulse, pa_proplist_free, (pa_proplist* p), (p))
ORV_FORWARD(Pulse, int, pa_proplist_sets, (pa_proplist* p, const char* key, const char* value), (p, key, value), -1)
ORV_FORWARD(Pulse, pa_usec_t, pa_rtclock_now, (void), (), 0)
ORV_FORWARD(Pulse, pa_usec_t, pa_timeval_age, (const struct timeval* tv), (tv), 0)
ORV_FORWARD(Pulse, const char*, pa_strerror, (int error), (error), "PulseAudio is not available")
ORV_FORWARD_VOID(Pulse, pa_operation_unref, (pa_operation* o), (o))

// The connection.
ORV_FORWARD(Pulse, pa_context*, pa_context_new_with_proplist,
            (pa_mainloop_api* api, const char* name, const pa_proplist* props), (api, name, props), nullptr)
ORV_FORWARD(Pulse, int, pa_context_connect,
            (pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api),
            (c, server, flags, api), -1)
ORV_FORWARD_VOID(Pulse, pa_context_disconnect, (pa_context* c), (c))
ORV_FORWARD_VOID(Pulse, pa_context_unref, (pa_context* c), (c))
ORV_FORWARD(Pulse, int, pa_context_errno, (const pa_context* c), (c), PA_ERR_NOTSUPPORTED)
ORV_FORWARD(Pulse, pa_context_state_t, pa_context_get_state, (const pa_context* c), (c), PA_CONTEXT_FAILED)
ORV_FORWARD_VOID(Pulse, pa_context_set_state_callback, (pa_context* c, pa_context_notify_cb_t cb, void* user),
                 (c, cb, user))
ORV_FORWARD(Pulse, pa_operation*, pa_context_get_server_info, (pa_context* c, pa_server_info_cb_t cb, void* user),
            (c, cb, user), nullptr)
ORV_FORWARD(Pulse, pa_time_event*, pa_context_rttime_new,
            (const pa_context* c, pa_usec_t usec, pa_time_event_cb_t cb, void* user), (c, usec, cb, user), nullptr)
ORV_FORWARD_VOID(Pulse, pa_context_rttime_restart, (const pa_context* c, pa_time_event* e, pa_usec_t usec),
                 (c, e, usec))

// The stream.
ORV_FORWARD(Pulse, pa_stream*, pa_stream_new,
            (pa_context* c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map),
            (c, name, ss, map), nullptr)
ORV_FORWARD(Pulse, int, pa_stream_connect_playback,
            (pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags,
             const pa_cvolume* volume, pa_stream* syncStream),
            (s, dev, attr, flags, volume, syncStream), -1)
ORV_FORWARD(Pulse, int, pa_stream_disconnect, (pa_stream* s), (s), -1)
ORV_FORWARD_VOID(Pulse, pa_stream_unref, (pa_stream* s), (s))
ORV_FORWARD(Pulse, pa_stream_state_t, pa_stream_get_state, (const pa_stream* s), (s), PA_STREAM_FAILED)
ORV_FORWARD(Pulse, uint32_t, pa_stream_get_index, (const pa_stream* s), (s), PA_INVALID_INDEX)
ORV_FORWARD_VOID(Pulse, pa_stream_set_state_callback, (pa_stream* s, pa_stream_notify_cb_t cb, void* user),
                 (s, cb, user))
ORV_FORWARD_VOID(Pulse, pa_stream_set_write_callback, (pa_stream* s, pa_stream_request_cb_t cb, void* user),
                 (s, cb, user))
ORV_FORWARD_VOID(Pulse, pa_stream_set_latency_update_callback, (pa_stream* s, pa_stream_notify_cb_t cb, void* user),
                 (s, cb, user))
ORV_FORWARD(Pulse, size_t, pa_stream_writable_size, (const pa_stream* s), (s), 0)
ORV_FORWARD(Pulse, int, pa_stream_begin_write, (pa_stream* s, void** data, size_t* bytes), (s, data, bytes), -1)
ORV_FORWARD(Pulse, int, pa_stream_cancel_write, (pa_stream* s), (s), -1)
ORV_FORWARD(Pulse, int, pa_stream_write,
            (pa_stream* s, const void* data, size_t bytes, pa_free_cb_t freeCb, int64_t offset, pa_seek_mode_t seek),
            (s, data, bytes, freeCb, offset, seek), -1)
ORV_FORWARD(Pulse, pa_operation*, pa_stream_cork, (pa_stream* s, int b, pa_stream_success_cb_t cb, void* user),
            (s, b, cb, user), nullptr)
ORV_FORWARD(Pulse, pa_operation*, pa_stream_flush, (pa_stream* s, pa_stream_success_cb_t cb, void* user),
            (s, cb, user), nullptr)
ORV_FORWARD(Pulse, const pa_timing_info*, pa_stream_get_timing_info, (pa_stream* s), (s), nullptr)

}  // extern "C"
