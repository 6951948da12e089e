#pragma once
// The layer's process-wide state: the output device and its mixer, the channel table, the sync
// thread, the plug-ins and the configuration. Internal to src/audio.
#include "audio/BassPluginApi.h"
#include "audio/Channel.h"
#include "audio/PulseOutput.h"
#include "audio/Wakeup.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <deque>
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

    // Output. Open fails only on bad arguments; without a device a silent one is used. With a
    // PulseAudio server answering and no SDL driver asked for (SDL_AUDIODRIVER unset) the output
    // is our own stream on that server (PulseOutput), else an SDL device. The device is closed
    // (the PulseAudio stream corked) after a second without a playing channel (a paused output
    // would still be fed silence, and the sound server would mix it) and opened again by Wake.
    bool Open(DWORD freq, int* error);
    // A channel was started: opens the device again if it was closed while nothing played (on the
    // silent driver when the real one cannot be opened any more). Blocks while the device opens.
    void Wake();
    // The output device is open (not closed, or corked, for want of anything to play).
    bool DeviceOpen();
    // The output in use: "pulse" for our PulseAudio stream, else SDL's driver name ("" before Open).
    std::string OutputName();
    // Our PulseAudio stream, when that is the output (tests look at it on the server).
    std::shared_ptr<PulseOutput> Pulse();
    // Output frames mixed so far (the next frame the mixer makes has this index).
    uint64_t MixedIndex();
    // Frees every channel, closes the device and joins the sync thread. False when called from
    // the sync thread itself.
    bool Close();
    bool Opened() const { return opened; }
    // The output is the silent driver because no real device could be opened (not because the
    // silent driver was asked for).
    bool SilentFallback() const { return opened && silent.load(); }
    // After a fall-back: closes the silent device and tries the real output again, falling back
    // once more when it still cannot be opened. Channels keep playing across. True when the real
    // output is in use afterwards. Not while another thread uses the layer's output set-up.
    bool RetryRealDevice();
    int OutRate() const { return outRate; }
    DWORD MaxRate() const;
    DWORD LatencyMs() const;
    // Output frame leaving the speaker now: the mixer's index, advanced by the time since the last
    // callback, minus what the device and the sound server still hold.
    uint64_t HeardIndex();
    // Frames the output holds between the mixer and the speaker (0 on the silent and disk drivers).
    int HeldFrames() const { return heldFrames.load(); }

    // Durations of the output callback, for tests and benchmarks.
    struct MixStats {
        uint64_t calls = 0;
        uint64_t maxNs = 0;
        uint64_t totalNs = 0;
        uint64_t droppedEvents = 0;
        uint64_t over2ms = 0;  // callbacks that took longer than 2 ms
    };
    MixStats Stats() const;
    void ResetStats();

    // Channel table. Add starts the decode thread.
    DWORD Add(std::unique_ptr<AudioSource> source, DWORD flags, double bufferSeconds, std::shared_ptr<void> keep,
              std::shared_ptr<Channel>* made = nullptr);
    std::shared_ptr<Channel> Find(DWORD handle);
    // Takes the channel out of the table and the mix (waiting for a mix in progress), queues the
    // FREE syncs and hands the channel to the reaper thread, which stops its decoder and closes
    // its source (FFmpeg, HTTP, TLS) there. Returns at once.
    bool Free(DWORD handle);
    void FreeAll();
    HFX AddFx(DWORD channel);
    std::shared_ptr<Channel> FindFx(HFX fx);
    bool RemoveFx(DWORD channel, HFX fx);
    HSYNC NewSyncId() { return nextSync.fetch_add(1); }
    void Queue(SyncEvent event);

    // 512-sample FFT magnitudes (256) of `mono`.
    void Fft(const float* mono, float* mags);

    std::vector<Plugin> plugins;  // guarded by lock; a plug-in is never unloaded
    std::mutex lock;              // channel table, effects, plug-ins; never taken by the callback
    std::atomic<DWORD> configTimeout{10000};
    std::atomic<DWORD> configBuffer{5000};
    std::atomic<DWORD> configPrebuf{75};
    std::atomic<DWORD> configPlaylist{0};
    std::atomic<DWORD> configFloatDsp{0};
    std::atomic<uint64_t> abortGeneration{0};
    std::atomic<uint64_t> openGeneration{0};

private:
    Engine() = default;
    bool OpenDriver(bool silentDriver);
    bool OpenDevice(SDL_AudioSpec* have);
    void CloseDevice();
    void CloseDriver();
    void UseDevice(const SDL_AudioSpec& have);
    bool StartOutput(bool keepDriver);
    bool AnyPlaying();
    void CloseIfIdle();
    static void Callback(void* self, Uint8* stream, int len);
    static int PulseFeed(void* self, float* out, int frames, bool* audible);
    bool MixBlock(float* out, int total);  // true when a channel was playing
    bool StartPulse();
    bool WaitingForData();
    bool Mix(float* out, int frames);  // true when a channel was playing
    void PublishMix();  // copies the channel table into the mix list; lock held by the caller
    void SyncLoop();
    void DrainMixEvents();
    void Fire(SyncEvent& ev);
    void ReapLoop();

    bool opened = false;
    int outRate = 44100;
    // The device and its driver; changed under deviceLock, by the thread that opens the layer,
    // by Wake, RetryRealDevice and the sync thread (closing it when idle).
    std::mutex deviceLock;
    SDL_AudioDeviceID device = 0;
    // Our PulseAudio stream when it is the output, instead of `device`. Replaced under deviceLock
    // and pulseLock; readers that do not hold deviceLock copy it under pulseLock.
    std::shared_ptr<PulseOutput> pulse;
    mutable std::mutex pulseLock;
    uint64_t pulseBase = 0;  // output index of the stream's first frame
    std::atomic<bool> silent{false};
    bool driverUp = false;   // an SDL audio driver is started
    bool audioInit = false;  // it was started through SDL_AudioInit (the silent driver)
    // Frames mixed without any playing channel since the last one played (callback thread, and
    // the opener while the device is closed). At the limit the callback asks the sync thread to
    // close the device.
    uint64_t idleFrames = 0;
    uint64_t idleLimit = 44100;
    std::atomic<bool> closeAsked{false};
    std::atomic<bool> running{false};  // the device is open: what is mixed will be heard
    std::map<DWORD, std::shared_ptr<Channel>> channels;
    std::map<HFX, DWORD> effects;
    DWORD nextHandle = 1;
    std::atomic<HSYNC> nextSync{1};

    // Output clock.
    std::mutex clockLock;  // held for a few loads and stores only
    uint64_t outTotal = 0;
    uint64_t lastStart = 0;
    int lastFrames = 0;
    double lastTime = 0;
    int deviceFrames = 4096;
    std::atomic<int> heldFrames{0};

    // The channels the callback mixes. Swapped under mixLock by Add and Free; the callback holds
    // mixLock while it mixes, so a channel taken out is never touched by it afterwards.
    std::mutex mixLock;
    std::vector<std::shared_ptr<Channel>> mixList;

    // Callback thread only; sized when the device opens.
    std::vector<float> mixBuf;
    static constexpr int kEventRoom = 64;
    MixEvent blockEvents[kEventRoom];

    // Events from the callback to the sync thread: one producer, one consumer, no lock.
    static constexpr uint32_t kEventRing = 1024;
    MixEvent eventRing[kEventRing];
    std::atomic<uint32_t> eventHead{0};  // written by the sync thread
    std::atomic<uint32_t> eventTail{0};  // written by the callback

    std::atomic<uint64_t> statCalls{0}, statMaxNs{0}, statTotalNs{0}, statDropped{0}, statSlow{0};

    // Channels freed, waiting to be closed on the reaper thread.
    std::thread reaper;
    std::mutex reapLock;
    std::condition_variable reapWake;
    std::deque<std::shared_ptr<Channel>> reapQueue;
    bool reapQuit = false;

    // The sync thread sleeps on a semaphore: the callback posts it without taking a lock, and a
    // post made before the thread waits is not lost.
    std::thread syncThread;
    Wakeup syncWake;
    std::mutex syncLock;  // syncQueue, syncQuit
    std::vector<SyncEvent> syncQueue;
    bool syncQuit = false;

    std::mutex fftLock;                 // the FFT's state below
    void* fftPlan = nullptr;            // kiss_fftr_cfg, made on the first open
    std::vector<float> fftIn;           // 512 windowed samples
    std::vector<float> fftOut;          // 257 complex bins, interleaved
    std::vector<float> fftWindow;       // the Hann window
};
