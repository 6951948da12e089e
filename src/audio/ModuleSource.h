#pragma once
// Tracker modules (mo3/xm/mod/s3m/it/mtm/umx) through libopenmpt, rendered as stereo floats.
#include "audio/AudioSource.h"

#include <string>

struct openmpt_module;

class ModuleSource : public AudioSource {
public:
    ~ModuleSource() override;
    // Loads the whole file (at most 64 MB). False with a BASS_ERROR_* code in `error`.
    bool Open(const std::string& utf8Path, int renderRate, int* error);
    bool OpenMemory(const void* data, int64_t size, int renderRate, int* error);

    int Rate() const override { return rate; }
    int Chans() const override { return 2; }
    int64_t LengthFrames() const override { return length; }
    int Read(float* out, int frames) override;
    bool Seek(int64_t frame) override;
    int64_t FileSize() const override { return fileSize; }

private:
    openmpt_module* mod = nullptr;
    int rate = 44100;
    int64_t length = 0;
    int64_t fileSize = 0;
};
