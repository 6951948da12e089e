#pragma once
// MPEG audio (MP3, MP2) from local files and memory blocks through libmpg123, which the sound
// output's libraries load anyway: gapless (encoder delay and padding taken off, as the LAME header
// says), the exact length from a scan of the frame headers at open, and seeks that land on the
// exact sample. Anything it cannot read is left to FFmpeg (audio/FfmpegModule.h).
#include "audio/AudioSource.h"
#include "audio/MemoryBlock.h"

#include <cstdint>
#include <string>

struct mpg123_handle_struct;

class Mpg123Source : public AudioSource {
public:
    Mpg123Source() = default;
    ~Mpg123Source() override;
    Mpg123Source(const Mpg123Source&) = delete;
    Mpg123Source& operator=(const Mpg123Source&) = delete;

    // False with `error` set: BASS_ERROR_FILEOPEN when the file cannot be read, BASS_ERROR_FILEFORM
    // when it holds no MPEG audio that libmpg123 decodes.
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

    // A memory block read through libmpg123's reader callbacks.
    using MemBlock = MemoryBlock;

private:
    bool Start(int* error);
    bool Finish(int* error);

    mpg123_handle_struct* handle = nullptr;
    MemBlock mem;
    int rate = 0;
    int chans = 0;
    int64_t length = -1;
    int64_t fileSize = -1;
    std::string id3;
    bool ended = false;
};
