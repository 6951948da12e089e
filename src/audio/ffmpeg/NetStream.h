#pragma once
// An HTTP/HTTPS audio stream read through libavformat's http protocol: ICY metadata is taken
// out of the byte stream and recorded at the byte offset of the audio that follows it; playlists
// behind a URL are followed; the connect and every read are bounded by a time-out and can be
// aborted from another thread.
#include "audio/FfmpegModule.h"
#include "audio/ffmpeg/FfmpegSource.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

struct AVIOContext;
struct AVInputFormat;

class NetStream : public MetaFeed, public UrlConnection {
public:
    struct Options {
        int timeoutMs = 10000;
        bool followPlaylists = false;
        uint64_t openGeneration = 0;  // aborted when *abortGeneration reaches it
        const std::atomic<uint64_t>* abortGeneration = nullptr;  // the layer's (owned by it)
        std::shared_ptr<const std::atomic<bool>> cancel;  // set: this open is aborted (shared with the caller)
    };
    ~NetStream() override;

    // Connects to `url` (following playlists when asked). Blocks; false with a BASS_ERROR_* code.
    static std::shared_ptr<NetStream> Open(const std::string& url, const Options& options, int* error);
    // A custom IO that yields the audio bytes; owned by the caller (FfmpegSource).
    AVIOContext* MakeIo();
    // Bytes of a file behind the URL (seekable by range requests); -1 for a live stream.
    int64_t Size() const;
    // Demuxer chosen from the Content-Type, or null (probe).
    const AVInputFormat* Format() const { return format; }
    // The connect is over: the layer-wide abort no longer applies, reads keep their time-out.
    void OpenDone() override { opening = false; }
    void Abort() { aborted = true; }
    bool Interrupted() const override;

    bool Peek(int64_t* bytePos, std::string* block) override;
    void Pop() override;

    // Playlist parsing (m3u/m3u8 plain entries, pls), relative entries resolved against `base`.
    static std::vector<std::string> ParsePlaylist(const std::string& body, const std::string& base);

private:
    NetStream() = default;
    static std::shared_ptr<NetStream> OpenOne(const std::string& url, const Options& options, int depth,
                                              std::set<std::string>* seen, int* error);
    bool Connect(const std::string& url, int* error);
    std::string ReadBody(size_t max);
    static int ReadAudio(void* opaque, uint8_t* buf, int size);
    static int64_t SeekAudio(void* opaque, int64_t offset, int whence);

    Options options;
    AVIOContext* http = nullptr;
    const AVInputFormat* format = nullptr;
    std::string mime;
    std::atomic<bool> aborted{false};
    std::atomic<bool> opening{true};
    double deadline = 0;
    std::mutex metaLock;
    std::deque<std::pair<int64_t, std::string>> metas;
    std::string lastMeta;
    int64_t audioBytes = 0;  // read thread only
};
