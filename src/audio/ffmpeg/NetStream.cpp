/*
 * Opens an HTTP/HTTPS URL for decoding. Open looks up the host on a thread it can abandon,
 * connects through libavformat's http protocol with ICY metadata requested, and sorts the answer
 * by Content-Type: audio or unknown types give a connection, HTML is refused, and playlists are
 * read and their entries tried recursively. Interrupted is the interrupt callback for the connect
 * and every later read; while opening it combines Abort, a deadline and the layer's abort
 * generation or cancel flag. MakeIo wraps the connection in a custom IO whose read callback queues
 * each changed ICY block at its audio byte offset, and the decoder takes these through Peek and
 * Pop under metaLock.
 */
#include "audio/ffmpeg/NetStream.h"

#include "audio/bass.h"
#include "audio/ffmpeg/HostResolver.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <QString>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// OpenOne refuses a depth above 4, so the URL given plus four levels of nested playlists.
constexpr int kMaxDepth = 4;
// A playlist body is read up to 64 KiB; entries past that are never seen.
constexpr size_t kMaxPlaylist = 64 * 1024;

// Steady clock, so the deadline does not move when the wall clock is changed.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

enum class Kind { Audio, Playlist, Html, Unknown };

// Parameters after ';' are dropped and the type is lowercased, e.g. "Audio/MPEG; charset=x" gives
// "audio/mpeg", Audio with demuxer "mp3". Audio types win first, then playlist types, then the URL
// extension, and HTML only last. `demuxer` is set only for Audio.
Kind Classify(const std::string& mimeType, const std::string& url, const char** demuxer)
{
    const std::string m = Lower(mimeType.substr(0, mimeType.find(';')));
    static const std::pair<const char*, const char*> audio[] = {
        {"audio/mpeg", "mp3"}, {"audio/mp3", "mp3"}, {"audio/x-mpeg", "mp3"}, {"audio/mpeg3", "mp3"},
        {"audio/ogg", "ogg"}, {"application/ogg", "ogg"}, {"audio/x-ogg", "ogg"}, {"audio/vorbis", "ogg"},
        {"audio/opus", "ogg"}, {"audio/aac", "aac"}, {"audio/aacp", "aac"}, {"audio/x-aac", "aac"},
        {"audio/wav", "wav"}, {"audio/x-wav", "wav"}, {"audio/wave", "wav"}, {"audio/aiff", "aiff"},
        {"audio/x-aiff", "aiff"}, {"audio/flac", "flac"}};
    for (const auto& [type, name] : audio)
        if (m == type) {
            *demuxer = name;
            return Kind::Audio;
        }
    static const char* lists[] = {"audio/x-mpegurl", "audio/mpegurl", "application/x-mpegurl",
                                  "application/vnd.apple.mpegurl", "audio/x-scpls", "application/pls+xml",
                                  "application/pls"};
    for (const char* type : lists)
        if (m == type)
            return Kind::Playlist;
    std::string path = Lower(url.substr(0, url.find_first_of("?#")));
    for (const char* ext : {".m3u", ".m3u8", ".pls"})
        if (path.size() > strlen(ext) && path.compare(path.size() - strlen(ext), strlen(ext), ext) == 0)
            return Kind::Playlist;
    if (m == "text/html" || m == "application/xhtml+xml")
        return Kind::Html;
    return Kind::Unknown;
}

// The layer gave up every open up to this one, or the caller cancelled it.
bool LayerAborted(const NetStream::Options& options)
{
    // Every open whose generation is at or below the layer's abort generation is given up, e.g. an
    // open made at 5 stops once the layer reaches 5; a null pointer skips that test.
    return (options.abortGeneration && options.abortGeneration->load() >= options.openGeneration)
        || (options.cancel && options.cancel->load());
}

// `opaque` is the NetStream that Connect put in the AVIOInterruptCB; nonzero makes libavformat's
// blocking call return.
int Interrupt(void* opaque)
{
    return static_cast<const NetStream*>(opaque)->Interrupted() ? 1 : 0;
}
}

NetStream::~NetStream()
{
    avio_closep(&http);
}

bool NetStream::Interrupted() const
{
    // After OpenDone only Abort interrupts; the deadline and the layer-wide abort stop applying,
    // and reads are bounded by rw_timeout instead.
    if (aborted)
        return true;
    if (!opening)
        return false;
    return Now() > deadline || LayerAborted(options);
}

bool NetStream::Connect(const std::string& url, int* error)
{
    // One deadline covers the name lookup and the connect together, e.g. 10000 ms gives ten
    // seconds from now.
    deadline = Now() + options.timeoutMs / 1000.0;
    // The name is looked up first where the lookup can be abandoned; libavformat's own lookup
    // that follows is then answered at once by a resolver that has just answered.
    char host[256] = "";
    // An empty host, from a URL that does not split, passes ResolveHost and is left for avio_open2
    // to refuse.
    av_url_split(nullptr, 0, nullptr, 0, host, sizeof host, nullptr, nullptr, 0, url.c_str());
    if (const int rc = ResolveHost(host, [this] { return Interrupted(); })) {
        *error = rc;
        return false;
    }
    AVDictionary* opts = nullptr;
    // Asks the server to interleave ICY metadata, which the http protocol strips out and exposes
    // as icy_metadata_packet for ReadAudio.
    av_dict_set(&opts, "icy", "1", 0);
    // rw_timeout is in microseconds: 10000 ms becomes 10,000,000.
    av_dict_set_int(&opts, "rw_timeout", int64_t(options.timeoutMs) * 1000, 0);
    // No automatic reconnect: a dropped connection shows up as a read error.
    av_dict_set(&opts, "reconnect", "0", 0);
    av_dict_set(&opts, "user_agent", "Orvanta", 0);
    // Redirects stay on http/https: no file:// or other protocol reached from a server's answer.
    av_dict_set(&opts, "protocol_whitelist", "http,https,tcp,tls", 0);
    // The callback stays with the connection, so Interrupted also governs every later read.
    AVIOInterruptCB cb{&Interrupt, this};
    const int r = avio_open2(&http, url.c_str(), AVIO_FLAG_READ, &cb, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        *error = Interrupted() ? BASS_ERROR_TIMEOUT : BASS_ERROR_FILEOPEN;
        return false;
    }
    uint8_t* value = nullptr;
    // av_opt_get allocates the string, hence av_free; with no value mime stays empty and Classify
    // relies on the extension.
    if (av_opt_get(http, "mime_type", AV_OPT_SEARCH_CHILDREN, &value) >= 0 && value)
        mime = reinterpret_cast<const char*>(value);
    av_free(value);
    return true;
}

std::string NetStream::ReadBody(size_t max)
{
    std::string body;
    uint8_t buf[4096];
    while (body.size() < max) {
        // A partial read returns what has arrived, each clamped to the room left; end of data or
        // an error ends the body with what was read.
        const int n = avio_read_partial(http, buf, int(std::min(sizeof buf, max - body.size())));
        if (n <= 0)
            break;
        body.append(reinterpret_cast<const char*>(buf), size_t(n));
    }
    return body;
}

std::vector<std::string> NetStream::ParsePlaylist(const std::string& body, const std::string& base)
{
    std::vector<std::string> out;
    const QUrl baseUrl(QString::fromStdString(base));
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = body.size();
        QString line = QString::fromUtf8(body.data() + pos, qsizetype(end - pos)).trimmed();
        // A "\r\n" pair leaves an empty line between the two, which the check below skips.
        pos = end + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1String("File"), Qt::CaseInsensitive) && eq > 0)
            line = line.mid(eq + 1).trimmed();
        else if (eq > 0 && !line.contains(QLatin1String("://")))
            continue;  // other pls keys (Title1=, Length1=, NumberOfEntries=)
        const QUrl entry = baseUrl.resolved(QUrl(line));
        const QString scheme = entry.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            out.push_back(entry.toString(QUrl::FullyEncoded).toStdString());
    }
    return out;
}

std::shared_ptr<NetStream> NetStream::OpenOne(const std::string& url, const Options& options, int depth,
                                              std::set<std::string>* seen, int* error)
{
    // `seen` spans the whole Open call, so a URL reached twice through different playlists is
    // tried once.
    if (depth > kMaxDepth || !seen->insert(url).second) {
        *error = BASS_ERROR_FILEFORM;  // a playlist that leads back to itself
        return nullptr;
    }
    std::shared_ptr<NetStream> s(new NetStream);
    s->options = options;
    if (!s->Connect(url, error))
        return nullptr;
    const char* demuxer = nullptr;
    switch (Classify(s->mime, url, &demuxer)) {
    case Kind::Audio:
        s->format = av_find_input_format(demuxer);
        return s;
    // No format: the demuxer probes the bytes.
    case Kind::Unknown:
        return s;
    case Kind::Html:
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    case Kind::Playlist:
        break;
    }
    if (!options.followPlaylists) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    const std::vector<std::string> entries = ParsePlaylist(s->ReadBody(kMaxPlaylist), url);
    // The playlist connection is closed before its entries are tried, so one connection is open at
    // a time.
    s.reset();
    *error = BASS_ERROR_FILEFORM;
    for (const std::string& entry : entries) {
        // Each entry's Connect starts a fresh deadline, so this stops a long list once the layer
        // or caller has given up.
        if (LayerAborted(options))
            break;
        if (auto found = OpenOne(entry, options, depth + 1, seen, error))
            return found;
    }
    return nullptr;
}

std::shared_ptr<NetStream> NetStream::Open(const std::string& url, const Options& options, int* error)
{
    std::set<std::string> seen;
    return OpenOne(url, options, 0, &seen, error);
}

// Read callback of the custom IO: AVERROR_EXIT after Abort, AVERROR_EOF for zero bytes, other
// errors passed on. audioBytes counts bytes handed out, so a block read before them is recorded at
// their first offset, e.g. 32768 after 32768 bytes.
int NetStream::ReadAudio(void* opaque, uint8_t* buf, int size)
{
    auto* s = static_cast<NetStream*>(opaque);
    if (s->aborted)
        return AVERROR_EXIT;
    const int n = avio_read_partial(s->http, buf, size);
    if (n <= 0)
        return n == 0 ? AVERROR_EOF : n;
    // A new block is read by the protocol at the start of a fill, so it precedes these bytes.
    uint8_t* value = nullptr;
    if (av_opt_get(s->http, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &value) >= 0 && value && *value) {
        std::string block(reinterpret_cast<const char*>(value));
        // The protocol keeps reporting the last block; only a change is queued. lastMeta is used
        // on the read thread only, so it is outside the lock.
        if (block != s->lastMeta) {
            s->lastMeta = block;
            std::lock_guard<std::mutex> lk(s->metaLock);
            if (s->metas.size() >= 256)  // the decoder is far behind: keep the newest titles
                s->metas.pop_front();
            s->metas.emplace_back(s->audioBytes, block);
        }
    }
    av_free(value);
    s->audioBytes += n;
    return n;
}

int64_t NetStream::Size() const
{
    // A live (ICY) stream has no length; a file has its Content-Length.
    const int64_t size = (http->seekable & AVIO_SEEKABLE_NORMAL) ? avio_size(http) : -1;
    // A size of zero or unknown is taken as a live stream.
    return size > 0 ? size : -1;
}

int64_t NetStream::SeekAudio(void* opaque, int64_t offset, int whence)
{
    auto* s = static_cast<NetStream*>(opaque);
    // AVSEEK_SIZE is answered without moving; audioBytes follows the new position so queued
    // offsets stay in terms of the byte stream.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return avio_size(s->http);
    const int64_t at = avio_seek(s->http, offset, whence);
    if (at >= 0)
        s->audioBytes = at;
    return at;
}

AVIOContext* NetStream::MakeIo()
{
    constexpr int kSize = 16384;
    // The buffer comes from av_malloc as avio_alloc_context needs; the context owns it on success,
    // and it is freed here on failure.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kSize));
    const bool file = Size() > 0;
    AVIOContext* io =
        avio_alloc_context(buffer, kSize, 0, this, &NetStream::ReadAudio, nullptr, file ? &NetStream::SeekAudio : nullptr);
    if (io)
        io->seekable = file ? AVIO_SEEKABLE_NORMAL : 0;
    else
        av_free(buffer);
    return io;
}

bool NetStream::Peek(int64_t* bytePos, std::string* block)
{
    // The lock is needed because ReadAudio appends on the read thread; the decoder calls Peek,
    // then Pop once it has used the block.
    std::lock_guard<std::mutex> lk(metaLock);
    if (metas.empty())
        return false;
    *bytePos = metas.front().first;
    *block = metas.front().second;
    return true;
}

void NetStream::Pop()
{
    std::lock_guard<std::mutex> lk(metaLock);
    if (!metas.empty())
        metas.pop_front();
}
