/*
 * Decodes one source on its own thread into a ring of stereo frames at the output rate, which the
 * mixer drains through MixInto. One mutex, lock, guards all shared state. writeIndex, readIndex
 * and mixedCount are running frame counts that never wrap, so the frames buffered are always
 * writeIndex - readIndex. map ties ring indexes to source frames, chunks record every mixed block
 * against the output's running index, and history keeps the last kHistory mixed frames, so
 * position, level, FFT and metadata can be resolved to what is actually heard. Seek and restart go
 * through FlushLocked, which bumps generation so a read already in flight is thrown away.
 * StartDecoding must follow construction, and Shutdown joins the thread before the resampler is
 * deleted.
 */
#include "audio/Channel.h"

extern "C" {
#include <soxr.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <pthread.h>

namespace {
constexpr int kChunk = 2048;           // source frames per read
// Frames of mixed audio kept for level and FFT: the heard frame lies up to a device period and
// what the sound server holds behind the newest one mixed.
constexpr uint64_t kHistory = 16384;
constexpr size_t kMarksKept = 256;     // metadata blocks waiting to be heard

// Stereo frames into / out of a ring of `cap` frames at running index `at`, in at most two pieces.
void CopyIn(float* ring, uint64_t cap, uint64_t at, const float* src, int frames)
{
    const size_t start = size_t(at % cap);
    const size_t first = std::min(size_t(frames), size_t(cap) - start);
    memcpy(ring + start * 2, src, first * 2 * sizeof(float));
    memcpy(ring, src + first * 2, (size_t(frames) - first) * 2 * sizeof(float));
}

void CopyOut(float* dst, const float* ring, uint64_t cap, uint64_t at, int frames)
{
    const size_t start = size_t(at % cap);
    const size_t first = std::min(size_t(frames), size_t(cap) - start);
    memcpy(dst, ring + start * 2, first * 2 * sizeof(float));
    memcpy(dst + first * 2, ring, (size_t(frames) - first) * 2 * sizeof(float));
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

Channel::Channel(DWORD handle, DWORD flags, std::unique_ptr<AudioSource> src, int outRate, double bufferSeconds,
                 std::shared_ptr<void> keep)
    : handle(handle), flags(flags), source(std::move(src)), keepAlive(std::move(keep)), outRate(outRate)
{
    srcRate = source->Rate();
    srcChans = source->Chans();
    fileSize = source->FileSize();
    id3 = source->Id3v1();
    network = source->LengthFrames() < 0;
    // Upper bound on the output frames one chunk can give, with 256 spare for the resampler.
    // Example: 2048 frames at 44100 Hz into 48000 Hz gives 2229 + 256 = 2485.
    const uint64_t chunkOut = uint64_t(kChunk) * uint64_t(outRate) / uint64_t(std::max(srcRate, 1)) + 256;
    // The ring holds at least four chunks whatever bufferSeconds asks. Example: 0.5 s at 48000 Hz
    // is 24000 frames, which beats 4 * 2485.
    capacity = std::max<uint64_t>(uint64_t(bufferSeconds * outRate), chunkOut * 4);
    wakeBelow = capacity / 2;
    ring.assign(size_t(capacity) * 2, 0.0f);
    history.assign(size_t(kHistory) * 2, 0.0f);
    // Ring index 0 stands for source frame 0, so MapRing always finds an entry.
    map.push_back(MapEntry{0, 0});
}

Channel::~Channel()
{
    // The decode thread is stopped and joined first, because it uses the resampler and the source.
    Shutdown();
    if (resampler)
        soxr_delete(resampler);
    source.reset();
    keepAlive.reset();
}

void Channel::StartDecoding()
{
    thread = std::thread(&Channel::DecodeLoop, this);
    pthread_setname_np(thread.native_handle(), "orv-decode");  // as the system's tools show it
}

void Channel::RequestStop()
{
    {
        std::lock_guard<std::mutex> lk(lock);
        quit = true;
    }
    // Both conditions are woken so that DecodeLoop and any WaitBuffered caller see quit. Abort is
    // for a Read that blocks inside the source.
    wake.notify_all();
    buffered.notify_all();
    source->Abort();
}

void Channel::Shutdown()
{
    RequestStop();
    // A thread cannot join itself: std::thread::join would throw when Shutdown runs on the decode
    // thread.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

uint64_t Channel::WaitBuffered(uint64_t frames, const std::function<bool()>& abort)
{
    std::unique_lock<std::mutex> lk(lock);
    // The wait times out every 20 ms, so abort() is polled even when nobody notifies. The result
    // can be below `frames` after quit, at the end of the source, or on abort.
    while (!quit && !sourceEnded && writeIndex - readIndex < frames && !abort())
        buffered.wait_for(lk, std::chrono::milliseconds(20));
    return writeIndex - readIndex;
}

// Source frames -> stereo at the output rate. Decode thread only.
int Channel::Convert(const float* in, int frames, std::vector<float>* out)
{
    // Each output frame takes the source frame's first channel as left and its last as right. Mono
    // thus feeds both sides from channel 0.
    if (srcRate == outRate) {
        out->resize(size_t(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            (*out)[size_t(2 * i)] = in[size_t(i * srcChans)];
            (*out)[size_t(2 * i + 1)] = in[size_t(i * srcChans + srcChans - 1)];
        }
        return frames;
    }
    // At another rate: resampled in the source's channels, then spread to stereo as above.
    if (!resampler) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // on this thread, no helpers
        soxr_error_t err = nullptr;
        resampler = soxr_create(srcRate, outRate, unsigned(srcChans), &err, &io, &quality, &runtime);
        if (err) {
            resampler = nullptr;
            return 0;
        }
    }
    const size_t chans = size_t(srcChans);
    const size_t room = size_t(int64_t(frames) * outRate / std::max(srcRate, 1)) + 256;
    resampled.resize(room * chans);
    size_t taken = 0, made = 0;
    // The resampler holds back what it cannot give out yet (its filter's delay); when the output
    // fills up first, it is given more room for the rest of the input.
    for (int pass = 0; pass < 4; ++pass) {
        if (resampled.size() / chans == made)
            resampled.resize(resampled.size() + room * chans);
        size_t used = 0, done = 0;
        const size_t space = resampled.size() / chans - made;
        if (soxr_process(resampler, in + taken * chans, size_t(frames) - taken, &used, resampled.data() + made * chans,
                         space, &done))
            return 0;
        taken += used;
        made += done;
        if (taken == size_t(frames) && done < space)
            break;
    }
    out->resize(made * 2);
    for (size_t i = 0; i < made; ++i) {
        (*out)[2 * i] = resampled[i * chans];
        (*out)[2 * i + 1] = resampled[i * chans + chans - 1];
    }
    return int(made);
}

void Channel::DecodeLoop()
{
    std::vector<float> in(size_t(kChunk) * size_t(srcChans));
    std::vector<float> conv;
    int64_t srcPos = 0;
    std::unique_lock<std::mutex> lk(lock);
    const uint64_t chunkOut = uint64_t(kChunk) * uint64_t(outRate) / uint64_t(std::max(srcRate, 1)) + 256;
    for (;;) {
        // The thread runs for quit or a seek. Otherwise it runs only while a whole chunk fits,
        // and, when resting, only once the ring has drained to wakeBelow.
        wake.wait(lk, [&] {
            const uint64_t used = writeIndex - readIndex;
            return quit || seekWanted || (!sourceEnded && capacity - used >= chunkOut && (!resting || used <= wakeBelow));
        });
        resting = false;
        if (quit)
            break;
        if (seekWanted) {
            seekWanted = false;
            const int64_t to = seekTo;
            // The seek runs with the lock released so the mixer is not blocked. The resampler is
            // dropped so its held-back frames from before the seek never come out.
            lk.unlock();
            source->Seek(to);
            if (resampler)
                soxr_delete(resampler);
            resampler = nullptr;
            lk.lock();
            srcPos = to;
            continue;
        }
        const uint64_t gen = generation;
        const int64_t pos = srcPos;
        lk.unlock();
        const auto readStart = std::chrono::steady_clock::now();
        const int n = source->Read(in.data(), kChunk);
        const bool waited = std::chrono::steady_clock::now() - readStart > std::chrono::milliseconds(15);
        const int m = n > 0 ? Convert(in.data(), n, &conv) : 0;
        std::vector<MetaMark> got;
        for (MetaMark mk; source->TakeMeta(&mk);)
            got.push_back(mk);
        lk.lock();
        // FlushLocked bumped generation while the lock was released, so this chunk belongs to the
        // old position and is dropped.
        if (gen != generation)
            continue;  // a seek came in meanwhile
        // A read of 0 or less ends the source. Waiters on buffered are woken so WaitBuffered
        // returns.
        if (n <= 0) {
            sourceEnded = true;
            buffered.notify_all();
            continue;
        }
        srcPos = pos + n;
        // Mapping entries older than the oldest chunk still asked about are no longer needed.
        const uint64_t oldestRing = chunks.empty() ? readIndex : chunks.front().ring;
        while (map.size() >= 2 && map[1].ring <= oldestRing)
            map.pop_front();
        const uint64_t room = capacity - (writeIndex - readIndex);
        const int put = int(std::min<uint64_t>(uint64_t(m), room));
        // An entry is added only where extrapolating the last one disagrees with the real source
        // position, for example after a seek or resampler delay.
        if (MapRing(writeIndex) != pos)
            map.push_back(MapEntry{writeIndex, pos});
        for (const MetaMark& mk : got) {
            // Source-frame offset to output frames, clamped to the frames actually stored.
            // Example: 441 frames in at 44100 Hz into 48000 Hz gives 480.
            const int64_t off = std::max<int64_t>(0, (mk.frame - pos) * outRate / std::max(srcRate, 1));
            marks.push_back(Mark{writeIndex + uint64_t(std::min<int64_t>(off, put)), mk.block});
            if (marks.size() > kMarksKept)  // nobody is listening: keep the newest
                marks.pop_front();
        }
        // `put` can be below `m` when the ring lacks room, so the surplus is lost.
        CopyIn(ring.data(), capacity, writeIndex, conv.data(), put);
        writeIndex += uint64_t(put);
        buffered.notify_all();
        // Full: rest until half of it is played. A live stream whose read had to wait has been
        // read up to what the sender has sent: rest while up to a second of it is played (never
        // below half a second in the ring), then read the second that came meanwhile at once.
        // Only while playing, so that an open waiting for its first seconds gets them.
        const uint64_t used = writeIndex - readIndex;
        const uint64_t second = uint64_t(outRate);
        // Example: at 48000 Hz with 60000 frames used, wakeBelow becomes 60000 - min(48000, 30000)
        // = 30000.
        if (capacity - used < chunkOut) {
            resting = true;
            wakeBelow = capacity / 2;
        } else if (network && waited && state == State::Playing && used >= second) {
            resting = true;
            wakeBelow = used - std::min(second, used / 2);
        }
    }
}

int64_t Channel::MapRing(uint64_t r) const
{
    // Uses the newest entry at or before r and extrapolates by the rate ratio. Example: entry
    // {1000, 500}, r 1480, 44100 Hz in and 48000 Hz out gives 500 + 441 = 941.
    for (auto it = map.rbegin(); it != map.rend(); ++it)
        if (it->ring <= r)
            return it->src + int64_t(std::llround(double(r - it->ring) * srcRate / outRate));
    // r older than every entry: the oldest entry's source frame is used.
    return map.empty() ? 0 : map.front().src;
}

// Caller holds lock. Buffered audio is dropped by moving readIndex up, not by resetting indexes,
// so they keep running. The decode thread learns of the seek through seekWanted.
void Channel::FlushLocked(int64_t srcFrame)
{
    readIndex = writeIndex;
    map.clear();
    map.push_back(MapEntry{writeIndex, srcFrame});
    marks.clear();
    metaCursor = writeIndex;
    chunks.clear();
    sourceEnded = false;
    resting = false;
    ++generation;
    seekWanted = true;
    seekTo = srcFrame;
    // Filter state from the old audio must not spill into the new position.
    eq.ResetState();
    // Ended becomes Stopped so the channel can be played again after a seek.
    if (state == State::Ended)
        state = State::Stopped;
    wake.notify_all();
}

bool Channel::Play(bool restart)
{
    std::lock_guard<std::mutex> lk(lock);
    // A channel that stands at its start (just made, or rewound) keeps what is decoded already,
    // so the first block the output asks for carries sound.
    const bool atStart = state != State::Ended && (seekWanted ? seekTo == 0 : MapRing(readIndex) == 0);
    // A network stream cannot seek. Once ended it cannot play, and the API reports
    // BASS_ERROR_ENDED. Otherwise it just resumes.
    if (!network && ((restart && !atStart) || state == State::Ended))
        FlushLocked(0);
    else if (network && state == State::Ended)
        return false;
    state = State::Playing;
    return true;
}

void Channel::Stop()
{
    std::lock_guard<std::mutex> lk(lock);
    // Stop keeps the buffered audio. Ended stays so the next Play flushes back to frame 0.
    if (state != State::Ended)
        state = State::Stopped;
}

bool Channel::Pause()
{
    std::lock_guard<std::mutex> lk(lock);
    if (state != State::Playing)
        return false;
    state = State::Paused;
    return true;
}

DWORD Channel::Active()
{
    std::lock_guard<std::mutex> lk(lock);
    switch (state) {
    case State::Playing:
        // Playing with an empty ring and the source not yet ended means waiting for data.
        return writeIndex == readIndex && !sourceEnded ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    case State::Paused:
        return BASS_ACTIVE_PAUSED;
    default:
        return BASS_ACTIVE_STOPPED;
    }
}

bool Channel::Playing()
{
    std::lock_guard<std::mutex> lk(lock);
    return state == State::Playing;
}

bool Channel::Seek(int64_t frame)
{
    if (network)
        return false;
    std::lock_guard<std::mutex> lk(lock);
    FlushLocked(frame);
    return true;
}

// Caller holds lock. Finds the newest chunk mixed at or before output index heardOut and adds the
// offset, clamped to that chunk. Example: chunk {out 1000, mixed 500, frames 256}: heardOut 1100
// gives 600, 1400 gives 756.
uint64_t Channel::HeardMixed(uint64_t heardOut) const
{
    if (chunks.empty())
        return mixedCount;
    const Chunk* found = nullptr;
    for (size_t i = chunks.size(); i-- > 0;)
        if (chunks[i].out <= heardOut) {
            found = &chunks[i];
            break;
        }
    // heardOut is older than every recorded chunk, so it is pinned to the first one.
    if (!found)
        return chunks.front().mixed;
    return found->mixed + std::min<uint64_t>(heardOut - found->out, uint64_t(found->frames));
}

int64_t Channel::HeardFrame(uint64_t heardOut)
{
    std::lock_guard<std::mutex> lk(lock);
    // Nothing mixed yet: the position is the next frame to be mixed.
    if (chunks.empty())
        return MapRing(readIndex);
    const uint64_t mixed = HeardMixed(heardOut);
    // The chunk that holds `mixed` gives the ring index.
    for (size_t i = chunks.size(); i-- > 0;)
        if (chunks[i].mixed <= mixed)
            return MapRing(chunks[i].ring + (mixed - chunks[i].mixed));
    return MapRing(chunks.front().ring);
}

float Channel::CurrentVolume()
{
    // Caller holds lock. Linear slide, stored back into volume. Example: 0 to 1 over 2 s, 0.5 s
    // in, gives 0.25. Once time runs out, the slide ends at slideTo.
    if (slideLength > 0) {
        const double t = Now() - slideStart;
        if (t >= slideLength) {
            volume = slideTo;
            slideLength = 0;
        } else {
            volume = float(slideFrom + (slideTo - slideFrom) * (t / slideLength));
        }
    }
    return volume;
}

void Channel::SetAttribute(DWORD attrib, float value, DWORD slideMs)
{
    std::lock_guard<std::mutex> lk(lock);
    if (attrib == BASS_ATTRIB_VOL) {
        value = std::clamp(value, 0.0f, 1.0f);
        if (slideMs > 0) {
            // A new slide starts from wherever a running slide has got to.
            slideFrom = CurrentVolume();
            slideTo = value;
            slideStart = Now();
            slideLength = slideMs / 1000.0;
        } else {
            slideLength = 0;
            volume = value;
        }
    } else if (attrib == BASS_ATTRIB_PAN) {
        pan = std::clamp(value, -1.0f, 1.0f);
    }
}

bool Channel::GetAttribute(DWORD attrib, float* value)
{
    std::lock_guard<std::mutex> lk(lock);
    if (attrib == BASS_ATTRIB_VOL)
        *value = CurrentVolume();
    else if (attrib == BASS_ATTRIB_PAN)
        *value = pan;
    else if (attrib == BASS_ATTRIB_FREQ)
        *value = float(srcRate);
    else
        return false;
    return true;
}

bool Channel::Sliding(DWORD attrib)
{
    std::lock_guard<std::mutex> lk(lock);
    if (attrib != BASS_ATTRIB_VOL)
        return false;
    // Updated first, so a slide whose time is up reports false.
    CurrentVolume();
    return slideLength > 0;
}

DWORD Channel::Level(uint64_t heardOut)
{
    std::lock_guard<std::mutex> lk(lock);
    const uint64_t end = HeardMixed(heardOut);
    // Example: 48000 Hz gives 960 frames. The window is clipped to what history still holds.
    const uint64_t window = uint64_t(outRate) / 50;  // 20 ms
    const uint64_t oldest = mixedCount > kHistory ? mixedCount - kHistory : 0;
    const uint64_t begin = std::max(oldest, end > window ? end - window : 0);
    float peak[2] = {0, 0};
    for (uint64_t i = begin; i < end; ++i) {
        const size_t at = size_t(i % kHistory) * 2;
        peak[0] = std::max(peak[0], std::fabs(history[at]));
        peak[1] = std::max(peak[1], std::fabs(history[at + 1]));
    }
    // Peaks are clipped to 1.0, so each side fits 16 bits with left in the low half. Example: peak
    // 0.5 gives 16384.
    const DWORD l = DWORD(std::lround(std::min(peak[0], 1.0f) * 32768.0f));
    const DWORD r = DWORD(std::lround(std::min(peak[1], 1.0f) * 32768.0f));
    return l | (r << 16);
}

bool Channel::Fft512(uint64_t heardOut, float* mono)
{
    std::lock_guard<std::mutex> lk(lock);
    const uint64_t end = HeardMixed(heardOut);
    const uint64_t oldest = mixedCount > kHistory ? mixedCount - kHistory : 0;
    for (int i = 0; i < 512; ++i) {
        const int64_t at = int64_t(end) - 512 + i;
        // Frames before the first mixed frame or already overwritten in history count as silence.
        if (at < int64_t(oldest) || at < 0) {
            mono[i] = 0;
            continue;
        }
        const size_t k = size_t(uint64_t(at) % kHistory) * 2;
        // History holds frames after the EQ and before volume and pan.
        mono[i] = 0.5f * (history[k] + history[k + 1]);
    }
    return true;
}

bool Channel::SetEqBand(const BASS_BFX_PEAKEQ& p)
{
    std::lock_guard<std::mutex> lk(lock);
    return eq.SetBand(p, outRate);
}

bool Channel::GetEqBand(int band, BASS_BFX_PEAKEQ* p)
{
    std::lock_guard<std::mutex> lk(lock);
    return eq.GetBand(band, p);
}

void Channel::ClearEq()
{
    std::lock_guard<std::mutex> lk(lock);
    eq = PeakEq();
}

HSYNC Channel::AddSync(DWORD type, SYNCPROC* proc, void* user, HSYNC id)
{
    std::lock_guard<std::mutex> lk(lock);
    // The id is issued by the caller, here the engine's NewSyncId.
    syncs.push_back(SyncEntry{id, type, proc, user});
    return id;
}

bool Channel::RemoveSync(HSYNC id)
{
    std::lock_guard<std::mutex> lk(lock);
    // Every entry with that id goes, and the result tells whether any was found.
    const auto it = std::remove_if(syncs.begin(), syncs.end(), [id](const SyncEntry& s) { return s.id == id; });
    const bool found = it != syncs.end();
    syncs.erase(it, syncs.end());
    return found;
}

std::vector<SyncEntry> Channel::Syncs(DWORD type)
{
    std::lock_guard<std::mutex> lk(lock);
    // Returned as a copy so callers can run the procs without holding lock.
    std::vector<SyncEntry> out;
    for (const SyncEntry& s : syncs)
        if (s.type == type)
            out.push_back(s);
    return out;
}

std::string Channel::HeardMeta()
{
    std::lock_guard<std::mutex> lk(lock);
    // Until any block has been heard, the oldest block waiting is given out so a title shows
    // early.
    if (metaHeard || marks.empty())
        return heardMeta;
    return marks.front().block;
}

bool Channel::TakeMetaUpTo(uint64_t ring)
{
    std::lock_guard<std::mutex> lk(lock);
    bool taken = false;
    // Every mark at or before `ring` is consumed in order, and only the last one's text is kept.
    while (!marks.empty() && marks.front().ring <= ring) {
        heardMeta = std::move(marks.front().block);
        marks.pop_front();
        taken = true;
    }
    if (taken)
        metaHeard = true;
    return taken;
}

bool Channel::Sounding(bool* starved)
{
    std::lock_guard<std::mutex> lk(lock);
    if (state != State::Playing)
        return false;
    // starved is written only when playing with an empty ring and a source that has not ended, so
    // the caller must set it beforehand.
    if (writeIndex > readIndex || sourceEnded)
        return true;
    *starved = true;
    return false;
}

int Channel::MixInto(float* out, float* scratch, int frames, uint64_t outIndex, MixEvent* events, int room,
                     bool* playing)
{
    std::lock_guard<std::mutex> lk(lock);
    if (state != State::Playing)
        return 0;
    *playing = true;
    int made = 0;
    const int n = int(std::min<uint64_t>(uint64_t(frames), writeIndex - readIndex));
    if (n > 0) {
        const float vol = CurrentVolume();
        // Pan lowers only the opposite side. Example: pan 0.5 at volume 1 gives left 0.5 and right
        // 1.
        const float gl = pan > 0 ? vol * (1.0f - pan) : vol;
        const float gr = pan < 0 ? vol * (1.0f + pan) : vol;
        CopyOut(scratch, ring.data(), capacity, readIndex, n);
        eq.Process(scratch, n);
        CopyIn(history.data(), kHistory, mixedCount, scratch, n);
        for (int i = 0; i < n; ++i) {
            out[2 * i] += scratch[2 * i] * gl;
            out[2 * i + 1] += scratch[2 * i + 1] * gr;
        }
        chunks.push_back(Chunk{outIndex, readIndex, mixedCount, n});
        // Every metadata block whose audio starts in this output block falls due at its own
        // frame; when there are more than the room left (one kept for the end), the newest win.
        // The sync thread takes them off the list.
        const uint64_t blockEnd = readIndex + uint64_t(n);
        int count = 0;
        for (const Mark& m : marks) {
            if (m.ring >= blockEnd)
                break;
            count += m.ring >= metaCursor;
        }
        // Marks already reported before metaCursor are not counted. Example: room 4, none made, 5
        // due: skip 2, report 3, and one slot stays free for the end event.
        int skip = count - std::max(0, room - made - 1);
        for (const Mark& m : marks) {
            if (m.ring >= blockEnd)
                break;
            if (m.ring < metaCursor || skip-- > 0)
                continue;
            // A mark left over from an earlier block falls due at this block's start.
            const uint64_t off = m.ring > readIndex ? m.ring - readIndex : 0;
            events[made++] = MixEvent{outIndex + off, handle, BASS_SYNC_META, m.ring};
            metaCursor = m.ring + 1;
        }
        const uint64_t usedBefore = writeIndex - readIndex;
        readIndex += uint64_t(n);
        mixedCount += uint64_t(n);
        // The decode thread is woken only when this block crosses the resting threshold, not on
        // every block.
        if (usedBefore > wakeBelow && writeIndex - readIndex <= wakeBelow)
            wake.notify_one();
    }
    // The end fires once the source has ended and the ring is drained within this block, and only
    // when a slot is free; otherwise it is tried on the next call.
    if (n < frames && sourceEnded && readIndex == writeIndex && made < room) {
        state = State::Ended;
        events[made++] = MixEvent{outIndex + uint64_t(n), handle, BASS_SYNC_END, 0};
    }
    return made;
}
