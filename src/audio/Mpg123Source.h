#pragma once
// MPEG audio (MP3, MP2) from local files and memory blocks through libmpg123, which the sound
// output's libraries load anyway: gapless (encoder delay and padding taken off, as the LAME header
// says), the exact length from a scan of the frame headers at open, and seeks that land on the
// exact sample. Anything it cannot read is left to FFmpeg (audio/FfmpegModule.h).
#include "audio/FileSource.h"

#include <cstdint>
#include <string>

struct mpg123_handle_struct;

class Mpg123Source : public FileSource {
public:
    Mpg123Source() = default;
    ~Mpg123Source() override;

    // False with `error` set: BASS_ERROR_FILEOPEN when the file cannot be read, BASS_ERROR_FILEFORM
    // when it holds no MPEG audio that libmpg123 decodes.
    bool OpenFile(const std::string& utf8Path, int* error);
    // The block must outlive the source.
    bool OpenMemory(const void* data, int64_t size, int* error);

    int Read(float* out, int frames) override;
    bool Seek(int64_t frame) override;

private:
    bool Start(int* error);
    bool Finish(int* error);

    mpg123_handle_struct* handle = nullptr;
};
