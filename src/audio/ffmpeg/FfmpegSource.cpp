#include "audio/ffmpeg/FfmpegSource.h"

#include "audio/bass.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kIoBuffer = 32768;

int ReadMem(void* opaque, uint8_t* buf, int size)
{
    const int64_t n = static_cast<MemoryBlock*>(opaque)->Read(buf, size);
    return n > 0 ? int(n) : AVERROR_EOF;
}

int64_t SeekMem(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<MemoryBlock*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return m->size;
    return m->Seek(offset, whence);
}

// True when one of the names of the demuxer ("mov,mp4,m4a") is in the accepted list.
bool Accepted(const char* names, const std::string& list)
{
    if (list.empty())
        return true;
    std::string all = std::string(",") + list + ",";
    std::string n(names ? names : "");
    size_t start = 0;
    while (start <= n.size()) {
        size_t comma = n.find(',', start);
        if (comma == std::string::npos)
            comma = n.size();
        if (comma > start && all.find("," + n.substr(start, comma - start) + ",") != std::string::npos)
            return true;
        start = comma + 1;
    }
    return false;
}

}

FfmpegSource::FfmpegSource() = default;

FfmpegSource::~FfmpegSource()
{
    avformat_close_input(&fmt);
    avcodec_free_context(&dec);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_packet_free(&held);
    if (memIo) {
        av_freep(&memIo->buffer);
        avio_context_free(&memIo);
    }
}

bool FfmpegSource::OpenFile(const std::string& utf8Path, const std::string& demuxers, int* error)
{
    id3 = Id3v1OfFile(utf8Path, &fileSize);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "usetoc", "0", 0);  // the MP3 table of contents is off by seconds on VBR files
    const int r = avformat_open_input(&fmt, utf8Path.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        *error = r == AVERROR(ENOENT) || r == AVERROR(EACCES) ? BASS_ERROR_FILEOPEN : BASS_ERROR_FILEFORM;
        return false;
    }
    return Finish(demuxers, true, error);
}

bool FfmpegSource::OpenMemory(const void* data, int64_t size, const std::string& demuxers, int* error)
{
    if (!TakeMemory(data, size, error))
        return false;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    memIo = avio_alloc_context(buffer, kIoBuffer, 0, &mem, &ReadMem, nullptr, &SeekMem);
    fmt = avformat_alloc_context();
    if (!memIo || !fmt) {
        *error = BASS_ERROR_MEM;
        return false;
    }
    fmt->pb = memIo;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "usetoc", "0", 0);
    const int r = avformat_open_input(&fmt, nullptr, nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    return Finish(demuxers, true, error);
}

bool FfmpegSource::OpenStream(AVIOContext* pb, const AVInputFormat* format, MetaFeed* metaFeed, int64_t size,
                              int* error)
{
    memIo = pb;
    feed = metaFeed;
    // A file behind a URL (its size known) has a length and can be sought; a live stream not.
    network = size <= 0;
    remoteFile = size > 0;
    fileSize = size > 0 ? size : -1;
    fmt = avformat_alloc_context();
    if (!fmt) {
        *error = BASS_ERROR_MEM;
        return false;
    }
    fmt->pb = pb;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->probesize = 65536;
    fmt->max_analyze_duration = 500000;
    if (avformat_open_input(&fmt, nullptr, format, nullptr) < 0) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    return Finish(std::string(), remoteFile, error);
}

std::string FfmpegSource::FormatName() const
{
    return fmt && fmt->iformat ? fmt->iformat->name : "";
}

bool FfmpegSource::Finish(const std::string& demuxers, bool probeInfo, int* error)
{
    if (!Accepted(fmt->iformat->name, demuxers)) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    if (probeInfo && avformat_find_stream_info(fmt, nullptr) < 0) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    const AVCodec* codec = nullptr;
    streamIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 && !probeInfo) {
        // Without the stream probe the rate and channels are still unknown; the first audio
        // stream will do, the decoder learns them from the first frame.
        for (unsigned i = 0; i < fmt->nb_streams && streamIndex < 0; ++i)
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                streamIndex = int(i);
                codec = avcodec_find_decoder(fmt->streams[i]->codecpar->codec_id);
            }
    }
    if (streamIndex < 0 || !codec) {
        *error = streamIndex == AVERROR_DECODER_NOT_FOUND ? BASS_ERROR_CODEC : BASS_ERROR_FILEFORM;
        return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    dec = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    held = av_packet_alloc();
    if (!dec || !frame || !packet || !held || avcodec_parameters_to_context(dec, fmt->streams[streamIndex]->codecpar) < 0) {
        *error = BASS_ERROR_CODEC;
        return false;
    }
    // With the packets' time base the decoder moves the timestamps past the samples it skips
    // (encoder delay), matching the stream's start time.
    dec->pkt_timebase = fmt->streams[streamIndex]->time_base;
    if (avcodec_open2(dec, codec, nullptr) < 0) {
        *error = BASS_ERROR_CODEC;
        return false;
    }
    // Decode up to the first samples: a source that gives none is not playable.
    while (pending.empty() && DecodeMore()) {
    }
    if (pending.empty() || rate <= 0 || chans <= 0) {
        *error = BASS_ERROR_FILEFORM;
        return false;
    }
    const AVStream* st = fmt->streams[streamIndex];
    if (!network) {
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            length = av_rescale_q(st->duration, st->time_base, AVRational{1, rate});
        else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            length = av_rescale_q(fmt->duration, AV_TIME_BASE_Q, AVRational{1, rate});
        else
            length = decodedFrames;
    }
    return true;
}

// Decodes one more frame into `pending`; false when the stream has ended.
bool FfmpegSource::DecodeMore()
{
    if (ended)
        return false;
    for (;;) {
        const int r = avcodec_receive_frame(dec, frame);
        if (r >= 0) {
            TakeFrame();
            av_frame_unref(frame);
            return true;
        }
        if (r != AVERROR(EAGAIN)) {
            ended = true;
            return false;
        }
        const int rr = held->data ? (av_packet_move_ref(packet, held), 0) : av_read_frame(fmt, packet);
        if (rr < 0) {
            avcodec_send_packet(dec, nullptr);  // drain what the decoder still holds
            continue;
        }
        if (packet->stream_index == streamIndex) {
            NoteMeta(packet->pos >= 0 ? packet->pos : avio_tell(fmt->pb));
            avcodec_send_packet(dec, packet);  // a damaged packet is skipped
        }
        av_packet_unref(packet);
    }
}

void FfmpegSource::TakeFrame()
{
    if (rate == 0) {
        rate = frame->sample_rate;
        chans = std::min(frame->ch_layout.nb_channels, 2);
        if (rate <= 0 || rate > 384000 || chans <= 0)
            return;
    }
    if (!swr) {
        AVChannelLayout out{};
        av_channel_layout_default(&out, chans);
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        const int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, rate, &in, AVSampleFormat(frame->format),
                                          frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            return;
        }
    }
    const int maxOut = swr_get_out_samples(swr, frame->nb_samples);
    if (maxOut <= 0)
        return;
    std::vector<float>& out = converted;  // kept between frames: no allocation per frame
    if (out.size() < size_t(maxOut) * size_t(chans))
        out.resize(size_t(maxOut) * size_t(chans));
    uint8_t* outPtr = reinterpret_cast<uint8_t*>(out.data());
    int n = swr_convert(swr, &outPtr, maxOut, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n <= 0)
        return;
    const AVStream* st = fmt->streams[streamIndex];
    int64_t start = decodedFrames;
    if (seekTarget >= 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        const int64_t t0 = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        start = av_rescale_q(frame->best_effort_timestamp - t0, st->time_base, AVRational{1, rate});
    }
    decodedFrames = start + n;
    int drop = 0;
    if (seekTarget >= 0) {
        if (start + n <= seekTarget)
            return;  // still before the target
        drop = int(std::max<int64_t>(0, seekTarget - start));
        nextFrame = std::max(start, seekTarget);
        seekTarget = -1;
    }
    if (pendingOffset > 0 && pendingOffset == pending.size()) {
        pending.clear();
        pendingOffset = 0;
    }
    pending.insert(pending.end(), out.begin() + ptrdiff_t(drop) * chans, out.begin() + ptrdiff_t(n) * chans);
}

void FfmpegSource::NoteMeta(int64_t packetPos)
{
    if (!feed)
        return;
    int64_t at = 0;
    std::string block;
    while (feed->Peek(&at, &block) && at <= packetPos) {
        marks.push_back(MetaMark{decodedFrames, block});
        feed->Pop();
    }
}

bool FfmpegSource::TakeMeta(MetaMark* mark)
{
    if (marks.empty() || marks.front().frame > nextFrame)
        return false;
    *mark = marks.front();
    marks.pop_front();
    return true;
}

int FfmpegSource::Read(float* out, int frames)
{
    while ((pending.size() - pendingOffset) / size_t(chans) < size_t(frames) && DecodeMore()) {
    }
    const int have = int((pending.size() - pendingOffset) / size_t(chans));
    const int n = std::min(have, frames);
    // Metadata for frames within this read is reported from the first frame after it.
    memcpy(out, pending.data() + pendingOffset, size_t(n) * size_t(chans) * sizeof(float));
    pendingOffset += size_t(n) * size_t(chans);
    if (pendingOffset > 65536 && pendingOffset * 2 > pending.size()) {
        pending.erase(pending.begin(), pending.begin() + ptrdiff_t(pendingOffset));
        pendingOffset = 0;
    }
    nextFrame += n;
    return n;
}

// MP3 files are sought by reading packet headers from the start: the demuxer's own seek guesses
// a byte position from the bit rate or the table of contents, which is off by up to seconds on
// VBR files while claiming the requested time.
bool FfmpegSource::SkipTo(int64_t ts)
{
    if (avformat_seek_file(fmt, streamIndex, INT64_MIN, INT64_MIN, INT64_MIN, 0) < 0
        && av_seek_frame(fmt, streamIndex, INT64_MIN, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    while (av_read_frame(fmt, held) >= 0) {
        if (held->stream_index == streamIndex && held->pts != AV_NOPTS_VALUE && held->pts + held->duration > ts)
            return true;  // decoding starts with this packet
        av_packet_unref(held);
    }
    return true;  // past the end: the next read ends the stream
}

bool FfmpegSource::Seek(int64_t target)
{
    if (network || !fmt || target < 0)
        return false;
    const AVStream* st = fmt->streams[streamIndex];
    const int64_t t0 = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Lossy frames lean on the ones before them: start earlier and drop what comes before the
    // target, by the decoded timestamps. An MP3 frame may take its data from up to 511 bytes
    // back (the bit reservoir), which at low bit rates is about ten frames; the decoder gives
    // silence until it has them.
    const bool pcm = st->codecpar->codec_id >= AV_CODEC_ID_PCM_S16LE && st->codecpar->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    const bool mp3 = FormatName() == "mp3";
    const int64_t preroll = pcm ? 0 : std::max<int64_t>(mp3 ? 12000 : rate / 10, st->codecpar->seek_preroll);
    const int64_t ts = av_rescale_q(std::max<int64_t>(0, target - preroll), AVRational{1, rate}, st->time_base) + t0;
    av_packet_unref(held);
    if (mp3 && !remoteFile) {  // over the network the demuxer's quick seek will do
        if (!SkipTo(ts))
            return false;
    } else if (avformat_seek_file(fmt, streamIndex, INT64_MIN, ts, ts, 0) < 0
               && av_seek_frame(fmt, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    avcodec_flush_buffers(dec);
    swr_free(&swr);
    pending.clear();
    pendingOffset = 0;
    ended = false;
    seekTarget = target;
    decodedFrames = target;
    nextFrame = target;
    return true;
}
