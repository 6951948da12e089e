#pragma once
// The layer's process-wide state: the output device and its mixer, the channel table, the sync
// thread, the plug-ins and the configuration. Internal to src/audio.
#include "audio/BassPluginApi.h"
#include "audio/Channel.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Plugin {
    HPLUGIN handle;
    void* lib;
    const OrvPluginTable* table;
};

class Engine {
public:
    static Engine& Get();

    // Output. Open fails only on bad arguments; without a device a silent one is used.
    bool Open(DWORD freq, int* error);
    void Close();
    bool Opened() const { return opened; }
    int OutRate() const { return outRate; }
    DWORD MaxRate() const;
    DWORD LatencyMs() const;
    // Output frame being heard now.
    uint64_t HeardIndex();

    // Channel table. Add starts the decode thread.
    DWORD Add(std::unique_ptr<AudioSource> source, DWORD flags, double bufferSeconds, std::shared_ptr<void> keep,
              std::shared_ptr<Channel>* made = nullptr);
    std::shared_ptr<Channel> Find(DWORD handle);
    bool Free(DWORD handle);  // queues the FREE syncs
    void FreeAll();
    HFX AddFx(DWORD channel);
    std::shared_ptr<Channel> FindFx(HFX fx);
    bool RemoveFx(DWORD channel, HFX fx);
    HSYNC NewSyncId() { return nextSync.fetch_add(1); }
    void Queue(SyncEvent event);

    // 512-sample FFT magnitudes (256) of `mono`.
    void Fft(const float* mono, float* mags);

    std::vector<Plugin> plugins;  // guarded by lock
    std::mutex lock;
    std::atomic<DWORD> configTimeout{10000};
    std::atomic<DWORD> configBuffer{5000};
    std::atomic<DWORD> configPrebuf{75};
    std::atomic<DWORD> configPlaylist{0};
    std::atomic<DWORD> configFloatDsp{0};
    std::atomic<uint64_t> abortGeneration{0};
    std::atomic<uint64_t> openGeneration{0};

private:
    Engine() = default;
    static void Callback(void* self, Uint8* stream, int len);
    void Mix(float* out, int frames);
    void SyncLoop();
    void Fire(SyncEvent& ev);

    bool opened = false;
    int outRate = 44100;
    SDL_AudioDeviceID device = 0;
    bool silent = false;
    bool audioInit = false;  // SDL audio started through SDL_AudioInit
    std::map<DWORD, std::shared_ptr<Channel>> channels;
    std::map<HFX, DWORD> effects;
    DWORD nextHandle = 1;
    std::atomic<HSYNC> nextSync{1};

    // Output clock.
    std::mutex clockLock;
    uint64_t outTotal = 0;
    uint64_t lastStart = 0;
    int lastFrames = 0;
    double lastTime = 0;
    int deviceFrames = 1024;

    // Callback thread only.
    std::vector<float> mixBuf;
    std::vector<std::shared_ptr<Channel>> snapshot;
    std::vector<SyncEvent> events;

    std::thread syncThread;
    std::mutex syncLock;
    std::condition_variable syncWake;
    std::vector<SyncEvent> syncQueue;
    bool syncQuit = false;

    std::mutex fftLock;
    void* fftPlan = nullptr;
    float* fftIn = nullptr;
    void* fftOut = nullptr;
};
