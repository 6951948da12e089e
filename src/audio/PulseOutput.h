#pragma once
// The output to a PulseAudio server (or PipeWire's PulseAudio service) through libpulse's
// asynchronous API, on a thread of libpulse's own (pa_threaded_mainloop).
//
// The server is asked for a large buffer and rare requests, so the mixer wakes about ten times a
// second and the server about twenty, rather than fifty. The mixer is called on that thread whenever the
// server asks for data, and fills the whole request at once. What is heard is known from the
// server's own account of the stream (written minus the latency it reports), so positions, the
// spectrum and titles follow the sound however long the buffer is.
//
// The stream starts corked; Resume uncorks it (the next Play), Suspend corks it and drops what it
// holds (nothing has played for a while), so an idle player costs the server nothing.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

class PulseOutput {
public:
    // What the output asks of the mixer, on the output thread with the output's lock held: up to
    // `frames` stereo float frames into `out`. Returns the frames made (all of them, silence
    // included), or 0 when a channel plays but has nothing decoded yet (the output asks again a
    // few milliseconds later rather than queue silence before the sound). `*audible` tells
    // whether any channel played in them.
    using Feed = int (*)(void* user, float* out, int frames, bool* audible);

    // Connects to the server the environment names (PULSE_SERVER, or the user's runtime folder)
    // and opens a stereo float stream at `rate`, corked. Blocks up to `timeoutMs` for the server's
    // answers. Null, with the reason in `*error`, when no server answers.
    static std::unique_ptr<PulseOutput> Open(int rate, Feed feed, void* user, int timeoutMs, std::string* error);
    ~PulseOutput();  // disconnects and joins the output thread; not from the output thread
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // Uncorks the stream and fills it at once (the mixer runs on the calling thread, under the
    // output's lock). When everything still queued is silence it is dropped first, so a new
    // sound is not heard after it. Any thread but the output's.
    void Resume();
    // Corks the stream and drops what it holds. Any thread but the output's.
    void Suspend();
    bool Corked();
    // The server has gone, or the stream failed: nothing more will be heard.
    bool Failed();
    // Frames written to the stream and no longer waiting in the server or the device: the index,
    // counted from the stream's first frame, of the frame leaving the speaker now. Any thread;
    // it does not wait for the output's lock (the spectrum asks every frame).
    uint64_t PlayedFrames();
    // Frames written so far.
    uint64_t WrittenFrames();
    // The stream's buffer as the server set it up: total latency in frames (queue plus device).
    int BufferFrames() const { return bufferFrames; }
    // The default sink's sample rate (0 when unknown).
    int ServerRate() const { return serverRate.load(); }
    // The server's name for this stream's sink input (its index), for tests.
    uint32_t SinkInputIndex();

private:
    class Locked;
    PulseOutput() = default;
    bool Connect(int rate, int timeoutMs, std::string* error);
    void Fill();  // lock held
    void ArmRetry();  // lock held
    bool HeldFrames(uint64_t* held);  // lock held
    void TakeClock();  // lock held: `clock` from the stream's state now
    static void ContextState(pa_context* c, void* self);
    static void StreamState(pa_stream* s, void* self);
    static void Writable(pa_stream* s, size_t bytes, void* self);
    static void TimingUpdated(pa_stream* s, void* self);
    static void ServerInfo(pa_context* c, const struct pa_server_info* info, void* self);

    Feed feed = nullptr;
    void* user = nullptr;
    int rate = 44100;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* retry = nullptr;
    // The fields below and the mixer's state are used with the output's lock (the main loop's)
    // held, and `fields` taken inside it: libpulse's own lock is invisible to ThreadSanitizer,
    // which sees this one. Never held while taking the output's lock.
    std::mutex fields;
    bool corked = true;       // as we want it (the server's follows once data is written)
    bool uncorkDue = false;   // uncork the server's stream after the next write
    int retries = 0;          // asked again in a row for want of decoded audio
    uint64_t written = 0;     // frames written to the stream
    uint64_t silentTail = 0;  // of them, the last ones in which nothing played
    // What PlayedFrames reads, taken under the output's lock whenever the stream's account, the
    // frames written or the cork change (so about ten times a second while playing), and advanced
    // from there by the time since while the stream plays.
    struct Clock {
        bool known = false;       // the server's account is whole (not recounting after a flush)
        bool advancing = false;   // the stream plays: the account ages
        uint64_t played = 0;      // frames played at `at`
        uint64_t written = 0;     // frames written by then; played never passes it
        std::chrono::steady_clock::time_point at;
    };
    std::mutex clockLock;     // guards the two below; taken inside the others, never held long
    Clock clock;
    uint64_t played = 0;      // last answer of PlayedFrames (kept while the server recounts)
    int bufferFrames = 0;
    std::atomic<bool> infoDone{false};
    std::atomic<int> serverRate{0};
};
