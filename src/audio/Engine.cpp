#include "audio/Engine.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Frames per output period: about 93 ms at 44.1 kHz, so the mixer and the sound server wake ten
// times a second rather than forty. Positions, level, FFT and syncs subtract what the device
// holds, so they stay with the sound.
constexpr int kPeriodFrames = 4096;
// The device is closed after this long without a playing channel: the last block has been heard
// by then, and a stop between two tracks does not close it.
constexpr double kIdleCloseSeconds = 1.0;
}

Engine& Engine::Get()
{
    static Engine* engine = new Engine;  // lives to the end of the process; threads may still use it
    return *engine;
}

bool Engine::Open(DWORD freq, int* error)
{
    if (opened) {
        *error = BASS_ERROR_ALREADY;
        return false;
    }
    if (freq < 8000 || freq > 384000) {
        *error = BASS_ERROR_FREQ;
        return false;
    }
    // SIGINT and SIGTERM belong to the program, not to the sound output.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    outRate = int(freq);
    syncQuit = false;
    eventHead = 0;
    eventTail = 0;
    {
        std::lock_guard<std::mutex> lk(deviceLock);
        if (!StartOutput(false)) {
            *error = BASS_ERROR_DEVICE;
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lk(clockLock);
        lastTime = Now();
    }
    if (!fftPlan) {
        // kissfft rather than FFTW: one 512-point transform 33 times a second needs no planner,
        // and FFTW's code and tables cost 2 MB of memory.
        fftIn.assign(512, 0.0f);
        fftOut.assign(2 * 257, 0.0f);
        fftWindow.resize(512);
        for (int i = 0; i < 512; ++i)
            fftWindow[size_t(i)] = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(i) / 511.0f);  // Hann
        fftPlan = kiss_fftr_alloc(512, 0, nullptr, nullptr);
    }
    syncThread = std::thread(&Engine::SyncLoop, this);
    reapQuit = false;
    reaper = std::thread(&Engine::ReapLoop, this);
    opened = true;
    return true;
}

bool Engine::OpenDriver(bool silentDriver)
{
    if (silentDriver ? SDL_AudioInit("dummy") != 0 : SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    driverUp = true;
    audioInit = silentDriver;
    return true;
}

// Opens the device on the driver in use, paused. deviceLock held.
bool Engine::OpenDevice(SDL_AudioSpec* have)
{
    SDL_AudioSpec want{};
    want.freq = outRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kPeriodFrames;
    want.callback = &Engine::Callback;
    want.userdata = this;
    // No format changes allowed: SDL converts, so the mix runs at the rate the channels were made for.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
    return device != 0;
}

// deviceLock held. Waits for a callback in progress.
void Engine::CloseDevice()
{
    running = false;
    if (device)
        SDL_CloseAudioDevice(device);
    device = 0;
    std::shared_ptr<PulseOutput> gone;
    {
        std::lock_guard<std::mutex> lk(pulseLock);
        gone.swap(pulse);
    }
    gone.reset();  // disconnects (waits for a fill in progress) unless a reader still holds it
}

void Engine::CloseDriver()
{
    if (!driverUp)
        return;
    if (audioInit)
        SDL_AudioQuit();
    else
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    driverUp = false;
    audioInit = false;
}

// Opens the output and starts it: on the driver in use when `keepDriver` asks for it and it
// still works, else on the real output, else on the silent driver. deviceLock held, no device
// open. False when not even the silent driver opens.
bool Engine::StartOutput(bool keepDriver)
{
    if (StartPulse())
        return true;
    SDL_AudioSpec have{};
    if (!(keepDriver && driverUp && OpenDevice(&have))) {
        CloseDriver();
        if (OpenDriver(false) && OpenDevice(&have)) {
            silent = false;
        } else {
            // No sound server and no card: a silent device that keeps real-time pace, so the
            // program and its position display keep working. The player tells the listener and
            // tries the real output again on its next Play.
            fprintf(stderr, "Orvanta: no audio output device could be opened (%s); playing silently\n", SDL_GetError());
            CloseDriver();
            if (!(OpenDriver(true) && OpenDevice(&have))) {
                CloseDriver();
                return false;
            }
            silent = true;
        }
    }
    UseDevice(have);
    idleFrames = 0;
    closeAsked = false;
    running = true;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// Our own PulseAudio stream, unless an SDL driver was asked for by name (the tests ask for
// SDL's dummy and disk drivers) or ORV_AUDIO_OUTPUT=sdl. The stream starts corked: nothing is
// sent to the server before the first Play. deviceLock held, no device open.
bool Engine::StartPulse()
{
    const char* sdlDriver = getenv("SDL_AUDIODRIVER");
    const char* choice = getenv("ORV_AUDIO_OUTPUT");
    if ((sdlDriver && *sdlDriver) || (choice && std::string(choice) == "sdl"))
        return false;
    std::string error;
    std::shared_ptr<PulseOutput> out = PulseOutput::Open(outRate, &Engine::PulseFeed, this, 2000, &error);
    if (!out)
        return false;
    CloseDriver();
    silent = false;
    deviceFrames = out->BufferFrames();
    idleLimit = uint64_t(double(outRate) * kIdleCloseSeconds);
    heldFrames = 0;  // the stream reports what it holds itself
    mixBuf.assign(size_t(kPeriodFrames) * 4, 0.0f);
    {
        std::lock_guard<std::mutex> lk(clockLock);
        pulseBase = outTotal;
    }
    idleFrames = 0;
    closeAsked = false;
    running = false;  // corked
    std::lock_guard<std::mutex> lk(pulseLock);
    pulse = std::move(out);
    return true;
}

// The device is closed (or not yet started): nothing runs the callback.
void Engine::UseDevice(const SDL_AudioSpec& have)
{
    deviceFrames = have.samples;
    idleLimit = uint64_t(double(outRate) * kIdleCloseSeconds);
    // On a real device a block is heard some time after the callback that mixed it. SDL tells
    // nothing of the sound server's latency; with SDL's PulseAudio target of one buffer the
    // server holds five eighths of a device buffer on average when the callback runs (measured
    // on a null sink by bench/latency_run.sh, with periods of 1024 and 4096 frames). The silent
    // driver discards at once, the disk driver writes at once.
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string name = driver ? driver : "";
    int held = silent || name == "dummy" || name == "disk" ? 0 : have.samples * 5 / 8;
    // The latency benchmark compares against a clock that ignores the device's buffer.
    if (const char* env = getenv("ORV_AUDIO_HELD_FRAMES"))
        held = std::max(0, atoi(env));
    heldFrames = held;
    mixBuf.assign(size_t(std::max<int>(have.samples, 256)) * 4, 0.0f);
}

void Engine::Wake()
{
    std::lock_guard<std::mutex> lk(deviceLock);
    if (!opened)
        return;
    if (pulse && pulse->Failed())
        CloseDevice();  // the server went away: the next output is opened below
    if (pulse) {
        closeAsked = false;
        running = true;
        pulse->Resume();  // mixes the first block here, so the sound starts with it
        return;
    }
    if (!device)
        StartOutput(true);
}

bool Engine::DeviceOpen()
{
    std::lock_guard<std::mutex> lk(deviceLock);
    return device != 0 || (pulse && !pulse->Corked());
}

std::string Engine::OutputName()
{
    std::lock_guard<std::mutex> lk(deviceLock);
    if (pulse)
        return "pulse";
    const char* driver = driverUp ? SDL_GetCurrentAudioDriver() : nullptr;
    return driver ? driver : "";
}

std::shared_ptr<PulseOutput> Engine::Pulse()
{
    std::lock_guard<std::mutex> lk(pulseLock);
    return pulse;
}

uint64_t Engine::MixedIndex()
{
    std::lock_guard<std::mutex> lk(clockLock);
    return outTotal;
}

bool Engine::RetryRealDevice()
{
    std::lock_guard<std::mutex> lk(deviceLock);
    if (!opened || !silent)
        return true;
    CloseDevice();
    // Without even the silent driver nothing is output until the next Wake.
    return StartOutput(false) && !silent;
}

bool Engine::AnyPlaying()
{
    std::lock_guard<std::mutex> lk(lock);
    for (const auto& [h, ch] : channels)
        if (ch && ch->Playing())
            return true;
    return false;
}

// Sync thread, when the callback has mixed a second without any playing channel. A channel
// started meanwhile keeps the device open (Wake waits for deviceLock and opens it again when
// the check came first).
void Engine::CloseIfIdle()
{
    std::lock_guard<std::mutex> lk(deviceLock);
    if (pulse && !pulse->Corked() && !AnyPlaying()) {
        running = false;
        pulse->Suspend();
    } else if (device && !AnyPlaying()) {
        CloseDevice();
    }
    closeAsked = false;
}

bool Engine::Close()
{
    if (!opened)
        return true;
    if (std::this_thread::get_id() == syncThread.get_id())
        return false;  // a sync procedure cannot wait for its own thread
    FreeAll();
    {
        std::lock_guard<std::mutex> lk(deviceLock);
        CloseDevice();
        CloseDriver();
    }
    {
        std::lock_guard<std::mutex> lk(syncLock);
        syncQuit = true;
    }
    syncWake.Post();
    if (syncThread.joinable())
        syncThread.join();
    {
        std::lock_guard<std::mutex> lk(reapLock);
        reapQuit = true;
    }
    reapWake.notify_all();
    if (reaper.joinable())
        reaper.join();  // closes every channel freed above
    opened = false;
    return true;
}

DWORD Engine::MaxRate() const
{
    std::shared_ptr<PulseOutput> out;
    {
        std::lock_guard<std::mutex> lk(pulseLock);  // the device may be closed meanwhile
        out = pulse;
    }
    if (out)
        return DWORD(std::max(out->ServerRate(), outRate));
    SDL_AudioSpec spec{};
    if (!silent && SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 && spec.freq > 0)
        return DWORD(std::max(spec.freq, outRate));
    return DWORD(outRate);
}

DWORD Engine::LatencyMs() const
{
    return DWORD(deviceFrames * 1000 / std::max(outRate, 1));
}

uint64_t Engine::HeardIndex()
{
    std::shared_ptr<PulseOutput> out;
    uint64_t base;
    {
        std::lock_guard<std::mutex> lk(pulseLock);
        out = pulse;
        base = pulseBase;
    }
    // The stream counts what it has played; what the server and the device still hold is its own
    // account, so the spectrum and titles stay with the sound whatever the buffer's length.
    if (out)
        return base + out->PlayedFrames();
    std::lock_guard<std::mutex> lk(clockLock);
    const double elapsed = std::max(0.0, Now() - lastTime);
    const uint64_t played = lastStart + std::min<uint64_t>(uint64_t(elapsed * outRate), uint64_t(lastFrames));
    return played > uint64_t(heldFrames) ? played - uint64_t(heldFrames) : 0;
}

Engine::MixStats Engine::Stats() const
{
    return MixStats{statCalls.load(), statMaxNs.load(), statTotalNs.load(), statDropped.load(), statSlow.load()};
}

void Engine::ResetStats()
{
    statCalls = 0;
    statMaxNs = 0;
    statTotalNs = 0;
    statDropped = 0;
    statSlow = 0;
}

// SDL's audio thread.
void Engine::Callback(void* self, Uint8* stream, int len)
{
    static_cast<Engine*>(self)->MixBlock(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

// The PulseAudio stream's thread (or a Wake, under the stream's lock): the server asks for
// `frames`. Nothing is made while a channel plays without anything decoded yet, so the sound is
// not queued behind a block of silence.
int Engine::PulseFeed(void* self, float* out, int frames, bool* audible)
{
    auto* e = static_cast<Engine*>(self);
    if (e->WaitingForData())
        return 0;
    *audible = e->MixBlock(out, frames);
    return frames;
}

// Output thread: a channel plays, and none that plays has anything to give yet.
bool Engine::WaitingForData()
{
    bool starved = false;
    std::lock_guard<std::mutex> lk(mixLock);
    for (const auto& ch : mixList)
        if (ch->Sounding(&starved))
            return false;
    return starved;
}

// Output thread. Mixes `total` frames in pieces of the buffer made when the device opened.
bool Engine::MixBlock(float* out, int total)
{
    const auto started = std::chrono::steady_clock::now();
    const int piece = int(mixBuf.size() / 4);
    bool playing = false;
    for (int frames = total; frames > 0;) {
        const int n = std::min(frames, piece);
        playing = Mix(out, n) || playing;
        out += size_t(n) * 2;
        frames -= n;
    }
    // A second of nothing to play: the sync thread closes the device (not here: closing waits
    // for this callback).
    if (playing)
        idleFrames = 0;
    else if ((idleFrames += uint64_t(total)) >= idleLimit && !closeAsked.exchange(true))
        syncWake.Post();
    const uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - started).count());
    statCalls.fetch_add(1, std::memory_order_relaxed);
    statTotalNs.fetch_add(ns, std::memory_order_relaxed);
    if (ns > 2000000)
        statSlow.fetch_add(1, std::memory_order_relaxed);
    uint64_t was = statMaxNs.load(std::memory_order_relaxed);
    while (ns > was && !statMaxNs.compare_exchange_weak(was, ns, std::memory_order_relaxed)) {
    }
    return playing;
}

namespace {
// out[i] := sum[i] within [-1, 1]. By value, not std::clamp (which picks a reference): the
// compiler does it four samples at a time.
void ClampSamples(float* __restrict out, const float* __restrict sum, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const float v = sum[i];
        out[i] = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    }
}
}

// Output callback: mixes every playing channel and passes due syncs to the sync thread. Takes
// mixLock (held by others only to swap the list) and each channel's lock; allocates nothing,
// and never drops the last reference to a channel (Free hands channels to the reaper). True
// when a channel was playing.
bool Engine::Mix(float* out, int frames)
{
    float* sum = mixBuf.data();
    float* scratch = sum + size_t(frames) * 2;
    std::fill(sum, sum + size_t(frames) * 2, 0.0f);
    uint64_t start;
    {
        std::lock_guard<std::mutex> lk(clockLock);
        start = outTotal;
    }
    int made = 0;
    bool playing = false;
    {
        std::lock_guard<std::mutex> lk(mixLock);
        for (const auto& ch : mixList)
            made += ch->MixInto(sum, scratch, frames, start, blockEvents + made, kEventRoom - made, &playing);
    }
    ClampSamples(out, sum, size_t(frames) * 2);
    {
        std::lock_guard<std::mutex> lk(clockLock);
        lastStart = start;
        lastFrames = frames;
        lastTime = Now();
        outTotal = start + uint64_t(frames);
    }
    if (made == 0)
        return playing;
    const uint32_t head = eventHead.load(std::memory_order_acquire);
    uint32_t tail = eventTail.load(std::memory_order_relaxed);
    for (int i = 0; i < made; ++i) {
        if (tail - head >= kEventRing) {
            statDropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        eventRing[tail % kEventRing] = blockEvents[i];
        ++tail;
    }
    eventTail.store(tail, std::memory_order_release);
    syncWake.Post();
    return playing;
}

void Engine::Queue(SyncEvent event)
{
    {
        std::lock_guard<std::mutex> lk(syncLock);
        syncQueue.push_back(std::move(event));
    }
    syncWake.Post();
}

// Sync thread: moves the callback's events into the queue. syncLock held by the caller.
void Engine::DrainMixEvents()
{
    const uint32_t tail = eventTail.load(std::memory_order_acquire);
    uint32_t head = eventHead.load(std::memory_order_relaxed);
    for (; head != tail; ++head) {
        const MixEvent& m = eventRing[head % kEventRing];
        SyncEvent ev;
        ev.due = m.due;
        ev.channel = m.channel;
        ev.type = m.type;
        ev.ring = m.ring;
        syncQueue.push_back(std::move(ev));
    }
    eventHead.store(head, std::memory_order_release);
}

void Engine::SyncLoop()
{
    // Sleeps until the earliest waiting event falls due, or, with none waiting, until the
    // callback or Queue posts a wake-up.
    double wait = -1;
    for (;;) {
        syncWake.Wait(wait);
        if (closeAsked.load())
            CloseIfIdle();
        std::unique_lock<std::mutex> lk(syncLock);
        if (syncQuit)
            break;
        DrainMixEvents();
        wait = -1;
        if (syncQueue.empty())
            continue;
        lk.unlock();
        const uint64_t heard = HeardIndex();
        // A closed device plays nothing more: what it was given has been heard.
        const bool closed = !running.load();
        lk.lock();
        std::vector<SyncEvent> due;
        auto keep = syncQueue.begin();
        for (auto it = syncQueue.begin(); it != syncQueue.end(); ++it) {
            if (it->due == 0 || it->due <= heard || closed) {
                due.push_back(std::move(*it));
            } else {
                const double in = double(it->due - heard) / std::max(outRate, 1);
                wait = wait < 0 ? in : std::min(wait, in);
                if (keep++ != it)
                    *std::prev(keep) = std::move(*it);
            }
        }
        syncQueue.erase(keep, syncQueue.end());
        if (wait >= 0)
            wait = std::max(wait, 0.0005);
        lk.unlock();
        for (SyncEvent& ev : due)
            Fire(ev);
    }
}

// Sync thread: calls the procedures of one event, without holding any lock of the layer.
void Engine::Fire(SyncEvent& ev)
{
    if (ev.type == BASS_SYNC_FREE) {
        for (const SyncEntry& s : ev.procs)
            s.proc(s.id, ev.channel, 0, s.user);
        return;
    }
    const std::shared_ptr<Channel> ch = Find(ev.channel);
    if (!ch)
        return;
    if (ev.type == BASS_SYNC_META && !ch->TakeMetaUpTo(ev.ring))
        return;  // the block was dropped by a seek
    for (const SyncEntry& s : ch->Syncs(ev.type))
        s.proc(s.id, ev.channel, 0, s.user);
    if (ev.type == BASS_SYNC_END && (ch->flags & BASS_STREAM_AUTOFREE))
        Free(ev.channel);
}

// Reaper thread: stops the decoder of each freed channel and closes its source here, so that
// neither the callback nor the caller of Free waits for a network read or a TLS shutdown.
void Engine::ReapLoop()
{
    std::unique_lock<std::mutex> lk(reapLock);
    for (;;) {
        reapWake.wait(lk, [this] { return reapQuit || !reapQueue.empty(); });
        if (reapQueue.empty())
            break;  // quit, and nothing left
        std::shared_ptr<Channel> ch = std::move(reapQueue.front());
        reapQueue.pop_front();
        lk.unlock();
        ch->Shutdown();
        // A lookup made just before the channel left the table may hold it for a moment.
        while (ch.use_count() > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ch.reset();
        lk.lock();
    }
}

void Engine::PublishMix()
{
    std::vector<std::shared_ptr<Channel>> fresh;
    fresh.reserve(channels.size());
    for (const auto& [h, ch] : channels)
        if (ch)
            fresh.push_back(ch);
    std::lock_guard<std::mutex> lk(mixLock);
    mixList.swap(fresh);
}

DWORD Engine::Add(std::unique_ptr<AudioSource> source, DWORD flags, double bufferSeconds, std::shared_ptr<void> keep,
                  std::shared_ptr<Channel>* made)
{
    DWORD h;
    {
        std::lock_guard<std::mutex> lk(lock);
        h = nextHandle;
        while (h == 0 || channels.count(h) || effects.count(h))
            ++h;
        nextHandle = h + 1;
        channels[h] = nullptr;  // reserved while the channel is made outside the lock
    }
    auto ch = std::make_shared<Channel>(h, flags, std::move(source), outRate, bufferSeconds, std::move(keep));
    ch->StartDecoding();
    {
        std::lock_guard<std::mutex> lk(lock);
        channels[h] = ch;
        PublishMix();
    }
    if (made)
        *made = ch;
    return h;
}

std::shared_ptr<Channel> Engine::Find(DWORD handle)
{
    std::lock_guard<std::mutex> lk(lock);
    const auto it = channels.find(handle);
    return it == channels.end() ? nullptr : it->second;
}

bool Engine::Free(DWORD handle)
{
    std::shared_ptr<Channel> ch;
    {
        std::lock_guard<std::mutex> lk(lock);
        const auto it = channels.find(handle);
        if (it == channels.end() || !it->second)
            return false;
        ch = it->second;
        channels.erase(it);
        for (auto f = effects.begin(); f != effects.end();)
            f = f->second == handle ? effects.erase(f) : std::next(f);
        PublishMix();  // returns once the callback no longer mixes the channel
    }
    // Neither a user stream's procedure nor the caller's memory block may be used once
    // BASS_StreamFree has returned.
    if (ch->StopsBeforeFreeReturns())
        ch->Shutdown();
    else
        ch->RequestStop();
    SyncEvent ev;
    ev.channel = handle;
    ev.type = BASS_SYNC_FREE;
    ev.procs = ch->Syncs(BASS_SYNC_FREE);
    if (!ev.procs.empty())
        Queue(std::move(ev));
    {
        std::lock_guard<std::mutex> lk(reapLock);
        reapQueue.push_back(std::move(ch));
    }
    reapWake.notify_one();
    return true;
}

void Engine::FreeAll()
{
    std::vector<DWORD> all;
    {
        std::lock_guard<std::mutex> lk(lock);
        for (auto& [h, ch] : channels)
            if (ch)
                all.push_back(h);
    }
    for (DWORD h : all)
        Free(h);
}

HFX Engine::AddFx(DWORD channel)
{
    std::lock_guard<std::mutex> lk(lock);
    if (!channels.count(channel) || !channels[channel])
        return 0;
    DWORD h = nextHandle;
    while (h == 0 || channels.count(h) || effects.count(h))
        ++h;
    nextHandle = h + 1;
    effects[h] = channel;
    return h;
}

std::shared_ptr<Channel> Engine::FindFx(HFX fx)
{
    std::lock_guard<std::mutex> lk(lock);
    const auto it = effects.find(fx);
    if (it == effects.end())
        return nullptr;
    const auto c = channels.find(it->second);
    return c == channels.end() ? nullptr : c->second;
}

bool Engine::RemoveFx(DWORD channel, HFX fx)
{
    std::lock_guard<std::mutex> lk(lock);
    const auto it = effects.find(fx);
    if (it == effects.end() || it->second != channel)
        return false;
    effects.erase(it);
    return true;
}

void Engine::Fft(const float* mono, float* mags)
{
    std::lock_guard<std::mutex> lk(fftLock);
    for (size_t i = 0; i < 512; ++i)
        fftIn[i] = mono[i] * fftWindow[i];
    kiss_fftr(static_cast<kiss_fftr_cfg>(fftPlan), fftIn.data(), reinterpret_cast<kiss_fft_cpx*>(fftOut.data()));
    const float* out = fftOut.data();
    // Scaled so that a full-scale sine at a bin's centre gives that bin 1.0: 2/N for the one
    // side of the spectrum, times 2 for the Hann window's coherent gain of 0.5.
    for (int k = 0; k < 256; ++k)
        mags[k] = std::sqrt(out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1]) * (4.0f / 512.0f);
}
