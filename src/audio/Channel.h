#pragma once
// One channel of the layer: a source, its decode thread, the ring buffer of decoded audio at the
// output rate (stereo floats), the attributes and effects applied while mixing, and the record of
// what was heard (position, level, FFT).
//
// Threads: the decode thread fills the ring; the output callback mixes from it; API calls come
// from any thread. Everything below `lock` is guarded by it.
#include "audio/AudioSource.h"
#include "audio/PeakEq.h"
#include "audio/bass.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct soxr;

struct SyncEntry {
    HSYNC id;
    DWORD type;
    SYNCPROC* proc;
    void* user;
};

// What the output callback tells the sync thread: plain data, so it is passed without allocating.
struct MixEvent {
    uint64_t due = 0;   // output frame index at which it is heard
    DWORD channel = 0;
    DWORD type = 0;     // BASS_SYNC_END or BASS_SYNC_META
    uint64_t ring = 0;  // BASS_SYNC_META: ring index of the last block heard in this output block
};

// Something the sync thread must do once the output has played up to `due`.
struct SyncEvent {
    uint64_t due = 0;  // output frame index; 0 = at once
    DWORD channel = 0;
    DWORD type = 0;
    uint64_t ring = 0;  // BASS_SYNC_META: the blocks up to this ring index are now heard
    std::vector<SyncEntry> procs;  // BASS_SYNC_FREE: taken when the channel was freed
};

// A ring of the last N entries; pushing onto a full one drops the oldest. Never allocates.
template <class T, size_t N>
class FixedRing {
public:
    void push_back(const T& v)
    {
        items[(first + count) % N] = v;
        if (count < N)
            ++count;
        else
            first = (first + 1) % N;
    }
    void clear() { first = count = 0; }
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    const T& operator[](size_t i) const { return items[(first + i) % N]; }  // 0 = oldest
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[count - 1]; }

private:
    T items[N];
    size_t first = 0;
    size_t count = 0;
};

class Channel {
public:
    // Takes the source; `keepAlive` (the network reader) is destroyed after the source.
    Channel(DWORD handle, DWORD flags, std::unique_ptr<AudioSource> source, int outRate, double bufferSeconds,
            std::shared_ptr<void> keepAlive = nullptr);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void StartDecoding();
    // Waits until `frames` frames are buffered, the source ended, or `abort()` holds. Returns
    // the frames buffered.
    uint64_t WaitBuffered(uint64_t frames, const std::function<bool()>& abort);
    uint64_t Capacity() const { return capacity; }
    void Shutdown();     // stops the decode thread (joins it)
    void RequestStop();  // asks the decode thread to stop and wakes a blocked read; returns at once
    // The source reads memory its caller owns (a memory-block stream): the caller may release it
    // as soon as the free returns. Set before the handle is given out.
    void BorrowCallersMemory() { borrowsMemory = true; }
    // Whether freeing must stop the decoder before it returns: a stream procedure of the caller
    // or the caller's memory would otherwise still be used afterwards.
    bool StopsBeforeFreeReturns() const { return borrowsMemory || source->CallsBack(); }

    const DWORD handle;
    const DWORD flags;
    int SrcRate() const { return srcRate; }
    int SrcChans() const { return srcChans; }
    int BytesPerFrame() const { return srcChans * ((flags & BASS_SAMPLE_FLOAT) ? 4 : 2); }
    int64_t LengthFrames() const { return source->LengthFrames(); }
    int64_t FileSize() const { return fileSize; }
    const std::string& Id3() const { return id3; }
    bool Network() const { return network; }

    // API side.
    bool Play(bool restart);
    void Stop();
    bool Pause();
    DWORD Active();
    bool Playing();  // started and neither paused, stopped nor ended
    bool Seek(int64_t frame);
    int64_t HeardFrame(uint64_t heardOut);  // source frame heard at output index heardOut
    void SetAttribute(DWORD attrib, float value, DWORD slideMs);
    bool GetAttribute(DWORD attrib, float* value);
    bool Sliding(DWORD attrib);
    DWORD Level(uint64_t heardOut);
    bool Fft512(uint64_t heardOut, float* mags256);
    bool SetEqBand(const BASS_BFX_PEAKEQ& p);
    bool GetEqBand(int band, BASS_BFX_PEAKEQ* p);
    void ClearEq();
    HSYNC AddSync(DWORD type, SYNCPROC* proc, void* user, HSYNC id);
    bool RemoveSync(HSYNC id);
    std::vector<SyncEntry> Syncs(DWORD type);
    std::string HeardMeta();
    // Sync thread: the metadata blocks up to ring index `ring` are heard; the last one becomes
    // the heard block. False when none was waiting (dropped by a seek meanwhile).
    bool TakeMetaUpTo(uint64_t ring);

    // Output callback: adds this channel's audio to `out` (stereo floats) starting at output
    // index `outIndex`, using `scratch` (2 x frames floats); appends to `events` (at most
    // `room` of them) what falls in this block and returns how many; sets `*playing` when the
    // channel is playing. Takes only this channel's lock, which no other thread holds for more
    // than a copy; allocates and frees nothing.
    int MixInto(float* out, float* scratch, int frames, uint64_t outIndex, MixEvent* events, int room, bool* playing);
    // Output thread, before mixing: the channel plays and has something to give (audio, or its
    // end). Sets `*starved` when it plays with nothing decoded yet.
    bool Sounding(bool* starved);

private:
    enum class State { Stopped, Playing, Paused, Ended };
    struct MapEntry {
        uint64_t ring;   // ring frame index
        int64_t src;     // source frame at that index
    };
    struct Chunk {
        uint64_t out;    // output index of the chunk's first frame
        uint64_t ring;   // ring index of it
        uint64_t mixed;  // history index of it
        int frames;
    };
    struct Mark {
        uint64_t ring;
        std::string block;
    };

    void DecodeLoop();
    int Convert(const float* in, int frames, std::vector<float>* out);
    int64_t MapRing(uint64_t ring) const;
    uint64_t HeardMixed(uint64_t heardOut) const;
    void FlushLocked(int64_t srcFrame);
    float CurrentVolume();

    std::unique_ptr<AudioSource> source;
    std::shared_ptr<void> keepAlive;
    bool borrowsMemory = false;
    int srcRate;
    int srcChans;
    int outRate;
    int64_t fileSize;
    std::string id3;
    bool network;
    soxr* resampler = nullptr;  // decode thread only; made on the first conversion
    std::vector<float> resampled;  // decode thread only
    std::thread thread;

    std::mutex lock;
    std::condition_variable wake;      // decode thread waits for space or a seek
    std::condition_variable buffered;  // openers wait for data
    bool quit = false;
    bool seekWanted = false;
    int64_t seekTo = 0;
    uint64_t generation = 0;  // bumped by every seek: data decoded before it is dropped
    bool sourceEnded = false;
    // The decode thread rests, once the ring is full or a network read had to wait for the
    // sender, until the callback has played the ring down to `wakeBelow` frames; then it reads
    // what has come meanwhile in one go. So it wakes a few times a second, not per packet.
    bool resting = false;
    uint64_t wakeBelow = 0;
    std::vector<float> ring;
    uint64_t capacity;
    uint64_t writeIndex = 0;
    uint64_t readIndex = 0;
    std::deque<MapEntry> map;        // pruned by the decode thread, never by the callback
    std::deque<Mark> marks;          // popped by the sync thread
    uint64_t metaCursor = 0;         // marks below this ring index were reported by the callback
    FixedRing<Chunk, 96> chunks;
    std::vector<float> history;  // last frames mixed, after effects, before volume and pan
    uint64_t mixedCount = 0;
    State state = State::Stopped;
    float volume = 1.0f;
    float pan = 0.0f;
    float slideFrom = 0, slideTo = 0;
    double slideStart = 0, slideLength = 0;  // seconds on the steady clock; length 0 = none
    PeakEq eq;
    std::vector<SyncEntry> syncs;
    std::string heardMeta;
    bool metaHeard = false;  // before any block is heard, the first one received stands in
};
