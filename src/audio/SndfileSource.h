#pragma once
// The light decoder of WAV, AIFF and Ogg (Vorbis, Opus) files and memory blocks: libsndfile,
// which the sound output's libraries load anyway. MPEG audio is Mpg123Source's; anything else
// (other formats, more than two channels, files libsndfile refuses) is left to FFmpeg, which is
// loaded only then (audio/FfmpegModule.h).
#include "audio/FileSource.h"

#include <cstdint>
#include <string>

struct sf_private_tag;

class SndfileSource : public FileSource {
public:
    SndfileSource() = default;
    ~SndfileSource() override;

    // False with `error` set: BASS_ERROR_FILEOPEN when the file cannot be read,
    // BASS_ERROR_FILEFORM when it is not one of the formats above (or not readable as one).
    bool OpenFile(const std::string& utf8Path, int* error);
    // The block must outlive the source.
    bool OpenMemory(const void* data, int64_t size, int* error);

    int Read(float* out, int frames) override;
    bool Seek(int64_t frame) override;

private:
    bool Finish(int* error);

    sf_private_tag* file = nullptr;
};
