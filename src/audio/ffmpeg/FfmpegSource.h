#pragma once
// Decoding through libavformat/libavcodec/libswresample: files, memory blocks and byte streams
// handed in as an AVIOContext (network). Free of Qt so a plug-in can build it too.
#include "audio/FileSource.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVInputFormat;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Metadata blocks at byte offsets of the audio byte stream (the ICY reader fills it).
class MetaFeed {
public:
    virtual ~MetaFeed() = default;
    // The oldest block not yet taken, with the byte offset of the audio that follows it.
    virtual bool Peek(int64_t* bytePos, std::string* block) = 0;
    virtual void Pop() = 0;
};

class FfmpegSource : public FileSource {
public:
    FfmpegSource();
    ~FfmpegSource() override;

    // `demuxers`: comma-separated libavformat names accepted ("mp3,ogg"); empty accepts any.
    // Return false with `error` set to a BASS_ERROR_* code.
    bool OpenFile(const std::string& utf8Path, const std::string& demuxers, int* error);
    bool OpenMemory(const void* data, int64_t size, const std::string& demuxers, int* error);
    // Takes ownership of `pb`; `format` may be null (probe). `feed` is not owned. `size` > 0:
    // a file of that many bytes behind a URL (seekable through `pb`), else a live stream.
    bool OpenStream(AVIOContext* pb, const AVInputFormat* format, MetaFeed* feed, int64_t size, int* error);

    int Read(float* out, int frames) override;
    bool Seek(int64_t frame) override;
    bool TakeMeta(MetaMark* mark) override;
    void Abort() override
    {
        if (abortHook)
            abortHook();
    }
    // Called by Abort (from any thread): makes a blocked network read return.
    std::function<void()> abortHook;
    // Name of the demuxer in use ("mp3").
    std::string FormatName() const;

private:
    bool Finish(const std::string& demuxers, bool probeInfo, int* error);
    bool DecodeMore();  // false at the end
    void TakeFrame();
    void NoteMeta(int64_t packetPos);
    bool SkipTo(int64_t ts);

    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* held = nullptr;         // read while seeking, decoded first
    AVIOContext* memIo = nullptr;     // custom IO of a memory block or a stream
    MetaFeed* feed = nullptr;
    std::deque<MetaMark> marks;
    int streamIndex = -1;
    bool network = false;     // live: no length, no seeking
    bool remoteFile = false;  // a file read over HTTP
    // Decoded frames not yet read, interleaved floats, and their first source frame.
    std::vector<float> pending;
    std::vector<float> converted;  // output of the sample converter
    size_t pendingOffset = 0;  // in floats
    int64_t nextFrame = 0;     // source frame of the next sample handed out
    int64_t decodedFrames = 0; // source frame after the last decoded frame
    int64_t seekTarget = -1;   // after a seek: drop samples before this frame
};
