#include "audio/Engine.h"

#include <fftw3.h>

extern "C" {
#include <libavutil/log.h>
}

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
    av_log_set_level(AV_LOG_ERROR);  // damaged input is expected; its warnings are noise
    // SIGINT and SIGTERM belong to the program, not to the sound output.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_AudioSpec have{};
    if (OpenDevice(false, int(freq), &have)) {
        silent = false;
    } else {
        // No sound server and no card: a silent device that keeps real-time pace, so the program
        // and its position display keep working. The player tells the listener and tries the
        // real output again on its next Play.
        fprintf(stderr, "Orvanta: no audio output device could be opened (%s); playing silently\n", SDL_GetError());
        if (!OpenDevice(true, int(freq), &have)) {
            *error = BASS_ERROR_DEVICE;
            return false;
        }
        silent = true;
    }
    UseDevice(have);
    {
        std::lock_guard<std::mutex> lk(clockLock);
        lastTime = Now();
    }
    if (!fftPlan) {
        fftIn = fftwf_alloc_real(512);
        fftOut = fftwf_alloc_complex(257);
        fftPlan = fftwf_plan_dft_r2c_1d(512, fftIn, static_cast<fftwf_complex*>(fftOut), FFTW_ESTIMATE);
    }
    syncQuit = false;
    eventHead = 0;
    eventTail = 0;
    syncThread = std::thread(&Engine::SyncLoop, this);
    reapQuit = false;
    reaper = std::thread(&Engine::ReapLoop, this);
    opened = true;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool Engine::OpenDevice(bool silentDriver, int freq, SDL_AudioSpec* have)
{
    SDL_AudioSpec want{};
    want.freq = freq;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = freq > 48000 ? 2048 : 1024;
    want.callback = &Engine::Callback;
    want.userdata = this;
    if (silentDriver ? SDL_AudioInit("dummy") != 0 : SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    audioInit = silentDriver;
    // No format changes allowed: SDL converts, so the mix runs at the rate the channels were made for.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
    if (device == 0) {
        CloseDriver();
        return false;
    }
    return true;
}

void Engine::CloseDriver()
{
    if (audioInit)
        SDL_AudioQuit();
    else
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInit = false;
}

// The device is closed (or not yet started): nothing runs the callback.
void Engine::UseDevice(const SDL_AudioSpec& have)
{
    outRate = have.freq;
    deviceFrames = have.samples;
    // On a real device a block is heard some time after the callback that mixed it. SDL tells
    // nothing of the sound server's latency; with SDL's PulseAudio target of one buffer the
    // server holds half a device buffer on average when the callback runs (measured on a null
    // sink by bench/latency_run.sh). The silent driver discards at once, the disk driver writes
    // at once.
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string name = driver ? driver : "";
    heldFrames = silent || name == "dummy" || name == "disk" ? 0 : have.samples / 2;
    // The latency benchmark compares against a clock that ignores the device's buffer.
    if (const char* held = getenv("ORV_AUDIO_HELD_FRAMES"))
        heldFrames = std::max(0, atoi(held));
    mixBuf.assign(size_t(std::max<int>(have.samples, 256)) * 4, 0.0f);
}

bool Engine::RetryRealDevice()
{
    if (!opened || !silent)
        return true;
    SDL_CloseAudioDevice(device);  // waits for a callback in progress
    device = 0;
    CloseDriver();
    SDL_AudioSpec have{};
    if (OpenDevice(false, outRate, &have)) {
        silent = false;
    } else if (!OpenDevice(true, outRate, &have)) {
        return false;  // not even the silent driver: nothing is output until the layer reopens
    }
    UseDevice(have);
    SDL_PauseAudioDevice(device, 0);
    return !silent;
}

bool Engine::Close()
{
    if (!opened)
        return true;
    if (std::this_thread::get_id() == syncThread.get_id())
        return false;  // a sync procedure cannot wait for its own thread
    FreeAll();
    SDL_CloseAudioDevice(device);
    device = 0;
    CloseDriver();
    {
        std::lock_guard<std::mutex> lk(syncLock);
        syncQuit = true;
    }
    syncWake.notify_all();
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

// SDL's audio thread. Mixes in pieces of the buffer made when the device opened.
void Engine::Callback(void* self, Uint8* stream, int len)
{
    auto* e = static_cast<Engine*>(self);
    const auto started = std::chrono::steady_clock::now();
    auto* out = reinterpret_cast<float*>(stream);
    const int piece = int(e->mixBuf.size() / 4);
    for (int frames = len / int(2 * sizeof(float)); frames > 0;) {
        const int n = std::min(frames, piece);
        e->Mix(out, n);
        out += size_t(n) * 2;
        frames -= n;
    }
    const uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - started).count());
    e->statCalls.fetch_add(1, std::memory_order_relaxed);
    e->statTotalNs.fetch_add(ns, std::memory_order_relaxed);
    if (ns > 2000000)
        e->statSlow.fetch_add(1, std::memory_order_relaxed);
    uint64_t was = e->statMaxNs.load(std::memory_order_relaxed);
    while (ns > was && !e->statMaxNs.compare_exchange_weak(was, ns, std::memory_order_relaxed)) {
    }
}

// Output callback: mixes every playing channel and passes due syncs to the sync thread. Takes
// mixLock (held by others only to swap the list) and each channel's lock; allocates nothing,
// and never drops the last reference to a channel (Free hands channels to the reaper).
void Engine::Mix(float* out, int frames)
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
    {
        std::lock_guard<std::mutex> lk(mixLock);
        for (const auto& ch : mixList)
            made += ch->MixInto(sum, scratch, frames, start, blockEvents + made, kEventRoom - made);
    }
    for (int i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(sum[size_t(i)], -1.0f, 1.0f);
    {
        std::lock_guard<std::mutex> lk(clockLock);
        lastStart = start;
        lastFrames = frames;
        lastTime = Now();
        outTotal = start + uint64_t(frames);
    }
    if (made == 0)
        return;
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
    syncWake.notify_one();
}

void Engine::Queue(SyncEvent event)
{
    {
        std::lock_guard<std::mutex> lk(syncLock);
        syncQueue.push_back(std::move(event));
    }
    syncWake.notify_one();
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
    std::unique_lock<std::mutex> lk(syncLock);
    // How long to sleep: until the earliest event falls due, at most 10 ms (the callback's
    // wake-up may come just before this thread waits).
    double wait = 0.010;
    while (!syncQuit) {
        syncWake.wait_for(lk, std::chrono::microseconds(int64_t(wait * 1e6)));
        DrainMixEvents();
        wait = 0.010;
        if (syncQueue.empty())
            continue;
        lk.unlock();
        const uint64_t heard = HeardIndex();
        lk.lock();
        std::vector<SyncEvent> due;
        auto keep = syncQueue.begin();
        for (auto it = syncQueue.begin(); it != syncQueue.end(); ++it) {
            if (it->due == 0 || it->due <= heard) {
                due.push_back(std::move(*it));
            } else {
                wait = std::min(wait, double(it->due - heard) / std::max(outRate, 1));
                if (keep++ != it)
                    *std::prev(keep) = std::move(*it);
            }
        }
        syncQueue.erase(keep, syncQueue.end());
        wait = std::max(wait, 0.001);
        lk.unlock();
        for (SyncEvent& ev : due)
            Fire(ev);
        lk.lock();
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
    // A user stream's procedure must not be called once BASS_StreamFree has returned.
    if (ch->CallsBack())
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
    for (int i = 0; i < 512; ++i) {
        const float w = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(i) / 511.0f);  // Hann
        fftIn[i] = mono[i] * w;
    }
    fftwf_execute(static_cast<fftwf_plan>(fftPlan));
    const auto* out = static_cast<const fftwf_complex*>(fftOut);
    // Scaled so that a full-scale sine at a bin's centre gives that bin 1.0: 2/N for the one
    // side of the spectrum, times 2 for the Hann window's coherent gain of 0.5.
    for (int k = 0; k < 256; ++k)
        mags[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) * (4.0f / 512.0f);
}
