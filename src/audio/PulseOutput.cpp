#include "audio/PulseOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kFrameBytes = 2 * int(sizeof(float));
// The stream's whole buffer (the server's queue and the device) and the size of the server's
// requests, in frames at 44.1 kHz: about 279 ms and 93 ms. With a latency left to the server
// (PA_STREAM_ADJUST_LATENCY) the device gets (buffer - 2 x request) / 2, about 46 ms, so the
// server mixes about twenty times a second and asks us for data ten times; SDL's output asked
// fifty times. Measured beside 186 ms / 46 ms (bench/whole-program.sh, hidden window, same run):
// a fifth less of our CPU and less of the server's. Positions follow what is heard whatever the
// buffer; its length only delays a pause, a stop or a volume change by that much.
constexpr int kBufferFrames44 = 12288;
constexpr int kRequestFrames44 = 4096;
// A channel that plays but has nothing decoded yet (a file just opened): asked again this soon;
// after the first tenth of a second (a station that stalls) less often.
constexpr pa_usec_t kRetryUsec = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kStalledRetryUsec = 50 * PA_USEC_PER_MSEC;
constexpr int kQuickRetries = 10;

// Frames at `rate` for a length given in frames at 44.1 kHz, or in milliseconds by the
// variable `env` (benchmarks compare buffer sizes with it).
int Frames(int frames44, int rate, const char* env)
{
    if (const char* ms = getenv(env); ms && atoi(ms) > 0)
        return int(int64_t(atoi(ms)) * rate / 1000);
    return int(int64_t(frames44) * rate / 44100);
}

// Waits on the output's lock until `done` holds or the deadline event fires. Lock held.
template <class Done>
bool WaitUntil(pa_threaded_mainloop* loop, pa_context* c, int timeoutMs, Done done)
{
    bool late = false;
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool* late;
    } alarm{loop, &late};
    pa_time_event* ev = pa_context_rttime_new(
        c, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* a) {
            auto* al = static_cast<Alarm*>(a);
            *al->late = true;
            pa_threaded_mainloop_signal(al->loop, 0);
        },
        &alarm);
    while (!done() && !late)
        pa_threaded_mainloop_wait(loop);
    if (ev)
        pa_threaded_mainloop_get_api(loop)->time_free(ev);
    return done();
}
}

// The output's lock (the main loop's) and then `fields`.
class PulseOutput::Locked {
public:
    explicit Locked(PulseOutput* out) : out(out)
    {
        pa_threaded_mainloop_lock(out->loop);
        out->fields.lock();
    }
    ~Locked()
    {
        out->fields.unlock();
        pa_threaded_mainloop_unlock(out->loop);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    PulseOutput* out;
};

std::unique_ptr<PulseOutput> PulseOutput::Open(int rate, Feed feed, void* user, int timeoutMs, std::string* error)
{
    std::unique_ptr<PulseOutput> out(new PulseOutput);
    out->feed = feed;
    out->user = user;
    out->rate = rate;
    if (!out->Connect(rate, timeoutMs, error))
        return nullptr;
    return out;
}

bool PulseOutput::Connect(int rate, int timeoutMs, std::string* error)
{
    loop = pa_threaded_mainloop_new();
    if (!loop) {
        *error = "no PulseAudio main loop";
        return false;
    }
    pa_threaded_mainloop_set_name(loop, "orv-pulse");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvanta");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "orvanta");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Orvanta", props);
    pa_proplist_free(props);
    if (!context || pa_threaded_mainloop_start(loop) < 0) {
        *error = "no PulseAudio context";
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    pa_context_set_state_callback(context, &PulseOutput::ContextState, this);
    bool ok = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    ok = ok && WaitUntil(loop, context, timeoutMs, [&] {
             const pa_context_state_t s = pa_context_get_state(context);
             return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
         }) && pa_context_get_state(context) == PA_CONTEXT_READY;
    if (ok) {
        if (pa_operation* op = pa_context_get_server_info(context, &PulseOutput::ServerInfo, this)) {
            WaitUntil(loop, context, timeoutMs, [&] { return infoDone.load(); });
            pa_operation_unref(op);
        }
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(rate), 2};
        stream = pa_stream_new(context, "Orvanta", &format, nullptr);
        ok = stream != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(stream, &PulseOutput::StreamState, this);
        pa_stream_set_write_callback(stream, &PulseOutput::Writable, this);
        pa_stream_set_latency_update_callback(stream, &PulseOutput::TimingUpdated, this);
        bufferFrames = Frames(kBufferFrames44, rate, "ORV_PULSE_BUFFER_MS");
        const int request = std::min(Frames(kRequestFrames44, rate, "ORV_PULSE_REQUEST_MS"), bufferFrames / 3);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(bufferFrames * kFrameBytes);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(request * kFrameBytes);
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        {
            std::lock_guard<std::mutex> lk(fields);
            corked = true;
        }
        ok = pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
        ok = ok && WaitUntil(loop, context, timeoutMs, [&] {
                 const pa_stream_state_t s = pa_stream_get_state(stream);
                 return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
             }) && pa_stream_get_state(stream) == PA_STREAM_READY;
    }
    if (!ok)
        *error = pa_strerror(pa_context_errno(context));
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

PulseOutput::~PulseOutput()
{
    if (!loop)
        return;
    {
        Locked hold(this);  // a fill in progress on the output thread ends first
        if (retry)
            pa_threaded_mainloop_get_api(loop)->time_free(retry);
        retry = nullptr;
        if (stream) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseOutput::ContextState(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop, 0);
}

void PulseOutput::StreamState(pa_stream*, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    {
        std::lock_guard<std::mutex> lk(out->fields);
        out->TakeClock();
    }
    pa_threaded_mainloop_signal(out->loop, 0);
}

// Output thread: a new account of the stream from the server.
void PulseOutput::TimingUpdated(pa_stream*, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    std::lock_guard<std::mutex> lk(out->fields);
    out->TakeClock();
}

void PulseOutput::ServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    if (info)
        out->serverRate = int(info->sample_spec.rate);
    out->infoDone = true;
    pa_threaded_mainloop_signal(out->loop, 0);
}

// Output thread: the server asks for data.
void PulseOutput::Writable(pa_stream*, size_t, void* self)
{
    auto* out = static_cast<PulseOutput*>(self);
    std::lock_guard<std::mutex> lk(out->fields);
    out->Fill();
    out->TakeClock();
}

// Writes all the server asks for, in as few pieces as its memory blocks allow. Nothing while
// corked: what was asked is written on Resume, with what plays then.
void PulseOutput::Fill()
{
    if (corked || !stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const size_t bytes = pa_stream_writable_size(stream);
    if (bytes == size_t(-1))
        return;
    const uint64_t before = written;
    for (size_t frames = bytes / kFrameBytes; frames > 0;) {
        void* data = nullptr;
        size_t room = frames * kFrameBytes;
        if (pa_stream_begin_write(stream, &data, &room) < 0 || !data)
            break;
        const int want = int(std::min(frames, room / kFrameBytes));
        bool audible = false;
        const int made = want > 0 ? feed(user, static_cast<float*>(data), want, &audible) : 0;
        if (made <= 0) {
            pa_stream_cancel_write(stream);
            if (want > 0)
                ArmRetry();
            break;
        }
        pa_stream_write(stream, data, size_t(made) * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        written += uint64_t(made);
        retries = 0;
        silentTail = audible ? 0 : silentTail + uint64_t(made);
        frames -= size_t(made);
    }
    if (uncorkDue && written > before) {
        uncorkDue = false;
        if (pa_operation* op = pa_stream_cork(stream, 0, nullptr, nullptr))
            pa_operation_unref(op);
    }
}

void PulseOutput::ArmRetry()
{
    const pa_usec_t at = pa_rtclock_now() + (++retries <= kQuickRetries ? kRetryUsec : kStalledRetryUsec);
    if (retry) {
        pa_context_rttime_restart(context, retry, at);
        return;
    }
    retry = pa_context_rttime_new(
        context, at, [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* out = static_cast<PulseOutput*>(self);
            std::lock_guard<std::mutex> lk(out->fields);
            out->Fill();
            out->TakeClock();
        },
        this);
}

void PulseOutput::Resume()
{
    Locked hold(this);
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        // Silence queued after the last sound (a stop a moment ago) would only delay the next one.
        uint64_t held = 0;
        if (!corked && silentTail > 0 && HeldFrames(&held) && silentTail >= held) {
            if (pa_operation* op = pa_stream_flush(stream, nullptr, nullptr))
                pa_operation_unref(op);
            silentTail = 0;
        }
        // The stream is uncorked once the first block is in it (Fill), so the server starts it
        // with sound rather than wait for it.
        if (corked) {
            corked = false;
            uncorkDue = true;
        }
        Fill();
        TakeClock();
    }
}

void PulseOutput::Suspend()
{
    Locked hold(this);
    if (!corked && stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        if (pa_operation* op = pa_stream_cork(stream, 1, nullptr, nullptr))
            pa_operation_unref(op);
        if (pa_operation* op = pa_stream_flush(stream, nullptr, nullptr))
            pa_operation_unref(op);
        silentTail = 0;
        corked = true;
        uncorkDue = false;
        TakeClock();
    }
}

bool PulseOutput::Corked()
{
    Locked hold(this);
    return corked;
}

bool PulseOutput::Failed()
{
    Locked hold(this);
    return !context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || !stream ||
           !PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
}

// Frames written and still waiting in the server's queue or its device, from the stream's last
// timing report, advanced by the time since while the stream plays. libpulse's own interpolated
// clock is not used: after starting corked beside an idle sink (whose latency is then seconds
// long) it stays stuck ahead of the sound. False while the server recounts (just after a flush).
// Lock held.
bool PulseOutput::HeldFrames(uint64_t* held)
{
    const pa_timing_info* t = stream ? pa_stream_get_timing_info(stream) : nullptr;
    if (!t || t->write_index_corrupt || t->read_index_corrupt)
        return false;
    const double perUsec = double(rate) / PA_USEC_PER_SEC;
    double queued = double(t->write_index - t->read_index) / kFrameBytes + double(t->sink_usec) * perUsec;
    if (t->playing && !corked)
        queued -= double(pa_timeval_age(&t->timestamp)) * perUsec;
    *held = queued > 0 ? uint64_t(queued) : 0;
    return true;
}

void PulseOutput::TakeClock()
{
    Clock now;
    uint64_t held = 0;
    now.known = stream && pa_stream_get_state(stream) == PA_STREAM_READY && HeldFrames(&held);
    if (now.known) {
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        now.advancing = t && t->playing && !corked;
        now.written = written;
        now.played = written > held ? written - held : 0;
        now.at = std::chrono::steady_clock::now();
    }
    std::lock_guard<std::mutex> lk(clockLock);
    clock = now;
}

uint64_t PulseOutput::PlayedFrames()
{
    std::lock_guard<std::mutex> lk(clockLock);
    // While the server recounts the last answer stands; it never goes back.
    if (clock.known) {
        uint64_t now = clock.played;
        if (clock.advancing) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock.at).count();
            now = std::min(clock.written, now + uint64_t(std::max(0.0, seconds) * rate));
        }
        played = std::max(played, now);
    }
    return played;
}

uint64_t PulseOutput::WrittenFrames()
{
    Locked hold(this);
    return written;
}

uint32_t PulseOutput::SinkInputIndex()
{
    Locked hold(this);
    return stream && pa_stream_get_state(stream) == PA_STREAM_READY ? pa_stream_get_index(stream) : PA_INVALID_INDEX;
}
