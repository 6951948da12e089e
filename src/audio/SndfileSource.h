#pragma once
// The light decoder of WAV, AIFF and Ogg (Vorbis, Opus) files and memory blocks: libsndfile,
// which the sound output's libraries load anyway. MPEG audio is Mpg123Source's; anything else
// (other formats, more than two channels, files libsndfile refuses) is left to FFmpeg, which is
// loaded only then (audio/FfmpegModule.h).
#include "audio/AudioSource.h"
#include "audio/MemoryBlock.h"

#include <cstdint>
#include <string>

struct sf_private_tag;

class SndfileSource : public AudioSource {
public:
    SndfileSource() = default;
    ~SndfileSource() override;
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    // False with `error` set: BASS_ERROR_FILEOPEN when the file cannot be read,
    // BASS_ERROR_FILEFORM when it is not one of the formats above (or not readable as one).
    bool OpenFile(const std::string& utf8Path, int* error);
    // The block must outlive the source.
    bool OpenMemory(const void* data, int64_t size, int* error);

    int Rate() const override { return rate; }
    int Chans() const override { return chans; }
    int64_t LengthFrames() const override { return length; }
    int Read(float* out, int frames) override;
    bool Seek(int64_t frame) override;
    int64_t FileSize() const override { return fileSize; }
    std::string Id3v1() const override { return id3; }

    // A memory block read through libsndfile's virtual IO.
    using MemBlock = MemoryBlock;

private:
    bool Finish(int* error);

    sf_private_tag* file = nullptr;
    MemBlock mem;
    int rate = 0;
    int chans = 0;
    int64_t length = -1;
    int64_t fileSize = -1;
    std::string id3;
    bool ended = false;
};
