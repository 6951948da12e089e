#pragma once
// A decoder the layer's channels read from: interleaved float frames at the source's own rate.
// Used only from one thread at a time (the channel's decode thread, or the opener before that).
#include <cstdint>
#include <string>

struct MetaMark {
    int64_t frame = 0;   // source frame at which the audio following the block starts
    std::string block;   // raw metadata block ("StreamTitle='…';")
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int Rate() const = 0;           // Hz
    virtual int Chans() const = 0;          // 1 or 2
    virtual int64_t LengthFrames() const = 0;  // -1 when unknown (network)
    // Reads up to `frames` frames into `out`; returns the frames read, 0 at the end (or on a
    // decoding failure that ends the stream). May block (network) until the source is aborted.
    virtual int Read(float* out, int frames) = 0;
    // Moves to source frame `frame`; the next Read starts exactly there. False: not seekable.
    virtual bool Seek(int64_t frame) = 0;
    virtual int64_t FileSize() const { return -1; }
    // The 128-byte ID3v1 record, or "" when the source has none.
    virtual std::string Id3v1() const { return std::string(); }
    // Next metadata block whose frame has been decoded, if any.
    virtual bool TakeMeta(MetaMark* mark) { return false; }
    // Wakes a blocking Read and makes it return 0 (from any thread).
    virtual void Abort() {}
    // Read calls code of the layer's user (a stream procedure): it must stop before the free returns.
    virtual bool CallsBack() const { return false; }
};
