#include "audio/Engine.h"

#include <fftw3.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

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
    SDL_AudioSpec want{}, have{};
    want.freq = int(freq);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = freq > 48000 ? 2048 : 1024;
    want.callback = &Engine::Callback;
    want.userdata = this;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // No sound server and no card: a silent device that keeps real-time pace, so the program
        // and its position display keep working.
        static bool told = false;
        if (!told)
            fprintf(stderr, "Orvanta: no audio output device could be opened (%s); playing silently\n", SDL_GetError());
        told = true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_AudioInit("dummy") == 0) {
            audioInit = true;
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        silent = true;
        if (device == 0) {
            *error = BASS_ERROR_DEVICE;
            return false;
        }
    }
    outRate = have.freq;
    deviceFrames = have.samples;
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
    syncThread = std::thread(&Engine::SyncLoop, this);
    opened = true;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void Engine::Close()
{
    if (!opened)
        return;
    FreeAll();
    SDL_CloseAudioDevice(device);
    device = 0;
    if (audioInit)
        SDL_AudioQuit();
    else
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInit = false;
    {
        std::lock_guard<std::mutex> lk(syncLock);
        syncQuit = true;
    }
    syncWake.notify_all();
    if (syncThread.joinable() && syncThread.get_id() != std::this_thread::get_id())
        syncThread.join();
    else if (syncThread.joinable())
        syncThread.detach();
    opened = false;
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
    return lastStart + std::min<uint64_t>(uint64_t(elapsed * outRate), uint64_t(lastFrames));
}

void Engine::Callback(void* self, Uint8* stream, int len)
{
    auto* e = static_cast<Engine*>(self);
    const int frames = len / int(2 * sizeof(float));
    e->Mix(reinterpret_cast<float*>(stream), frames);
}

// Output callback: mixes every playing channel; hands due syncs to the sync thread.
void Engine::Mix(float* out, int frames)
{
    if (mixBuf.size() < size_t(frames) * 4)
        mixBuf.resize(size_t(frames) * 4);
    std::fill(mixBuf.begin(), mixBuf.begin() + ptrdiff_t(frames) * 2, 0.0f);
    snapshot.clear();
    {
        std::lock_guard<std::mutex> lk(lock);
        for (auto& [h, ch] : channels)
            snapshot.push_back(ch);
    }
    uint64_t start;
    {
        std::lock_guard<std::mutex> lk(clockLock);
        start = outTotal;
    }
    events.clear();
    for (auto& ch : snapshot)
        ch->MixInto(mixBuf.data(), frames, start, &events);
    for (int i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(mixBuf[size_t(i)], -1.0f, 1.0f);
    {
        std::lock_guard<std::mutex> lk(clockLock);
        lastStart = start;
        lastFrames = frames;
        lastTime = Now();
        outTotal = start + uint64_t(frames);
    }
    snapshot.clear();  // a channel freed meanwhile is released here, after its thread was joined
    if (!events.empty()) {
        {
            std::lock_guard<std::mutex> lk(syncLock);
            for (SyncEvent& ev : events)
                syncQueue.push_back(std::move(ev));
        }
        syncWake.notify_one();
    }
}

void Engine::Queue(SyncEvent event)
{
    {
        std::lock_guard<std::mutex> lk(syncLock);
        syncQueue.push_back(std::move(event));
    }
    syncWake.notify_one();
}

void Engine::SyncLoop()
{
    std::unique_lock<std::mutex> lk(syncLock);
    while (!syncQuit) {
        // Idle until something is queued; then look every 10 ms for what has become due.
        if (syncQueue.empty())
            syncWake.wait(lk);
        else
            syncWake.wait_for(lk, std::chrono::milliseconds(10));
        if (syncQueue.empty())
            continue;
        lk.unlock();
        const uint64_t heard = HeardIndex();
        lk.lock();
        std::vector<SyncEvent> due;
        auto keep = syncQueue.begin();
        for (auto it = syncQueue.begin(); it != syncQueue.end(); ++it) {
            if (it->due == 0 || it->due <= heard)
                due.push_back(std::move(*it));
            else if (keep++ != it)
                *std::prev(keep) = std::move(*it);
        }
        syncQueue.erase(keep, syncQueue.end());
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
    if (ev.type == BASS_SYNC_META)
        ch->SetHeardMeta(ev.meta);
    for (const SyncEntry& s : ch->Syncs(ev.type))
        s.proc(s.id, ev.channel, 0, s.user);
    if (ev.type == BASS_SYNC_END && (ch->flags & BASS_STREAM_AUTOFREE))
        Free(ev.channel);
}

DWORD Engine::Add(std::unique_ptr<AudioSource> source, DWORD flags, double bufferSeconds, std::shared_ptr<void> keep,
                  std::shared_ptr<Channel>* made)
{
    std::lock_guard<std::mutex> lk(lock);
    DWORD h = nextHandle;
    while (h == 0 || channels.count(h) || effects.count(h))
        ++h;
    nextHandle = h + 1;
    auto ch = std::make_shared<Channel>(h, flags, std::move(source), outRate, bufferSeconds, std::move(keep));
    ch->StartDecoding();
    channels[h] = ch;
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
        if (it == channels.end())
            return false;
        ch = it->second;
        channels.erase(it);
        for (auto f = effects.begin(); f != effects.end();)
            f = f->second == handle ? effects.erase(f) : std::next(f);
    }
    ch->Shutdown();
    SyncEvent ev;
    ev.channel = handle;
    ev.type = BASS_SYNC_FREE;
    ev.procs = ch->Syncs(BASS_SYNC_FREE);
    if (!ev.procs.empty())
        Queue(std::move(ev));
    return true;
}

void Engine::FreeAll()
{
    std::vector<DWORD> all;
    {
        std::lock_guard<std::mutex> lk(lock);
        for (auto& [h, ch] : channels)
            all.push_back(h);
    }
    for (DWORD h : all)
        Free(h);
}

HFX Engine::AddFx(DWORD channel)
{
    std::lock_guard<std::mutex> lk(lock);
    if (!channels.count(channel))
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
    for (int k = 0; k < 256; ++k)
        mags[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) * (2.0f / 512.0f);
}
