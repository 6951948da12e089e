#pragma once
// What the decoders of files and memory blocks share (libmpg123, libsndfile, FFmpeg): the format
// found at open, the file's size and ID3v1 record, the memory block read as a file, and the seek
// of a decoder that lands on the exact frame. Inline, so the FFmpeg module (a library of its own)
// uses the same code without linking the audio layer.
#include "audio/AudioSource.h"
#include "audio/MemoryBlock.h"
#include "audio/bass.h"

#include <cstdint>
#include <cstdio>
#include <string>

class FileSource : public AudioSource {
public:
    int Rate() const override { return rate; }
    int Chans() const override { return chans; }
    int64_t LengthFrames() const override { return length; }
    int64_t FileSize() const override { return fileSize; }
    std::string Id3v1() const override { return id3; }

protected:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Before the decoder opens a file: false with `error` = BASS_ERROR_FILEOPEN when it cannot be
    // read; else its size and ID3v1 record are taken.
    bool TakeFile(const std::string& utf8Path, int* error)
    {
        FILE* probe = fopen(utf8Path.c_str(), "rb");
        if (!probe) {
            *error = BASS_ERROR_FILEOPEN;
            return false;
        }
        fclose(probe);
        id3 = Id3v1OfFile(utf8Path, &fileSize);
        return true;
    }

    // Before the decoder opens a memory block: false with `error` = BASS_ERROR_ILLPARAM when there
    // is none; else it becomes `mem`, and its size and ID3v1 record are taken.
    bool TakeMemory(const void* data, int64_t size, int* error)
    {
        if (!data || size <= 0) {
            *error = BASS_ERROR_ILLPARAM;
            return false;
        }
        mem = MemoryBlock{static_cast<const uint8_t*>(data), size, 0};
        fileSize = size;
        id3 = Id3v1OfMemory(mem.data, size);
        return true;
    }

    // Seek of a decoder whose `jump(frame)` lands on the exact frame: a frame past the end ends
    // the stream at the next read.
    template <class Jump>
    bool SeekExact(int64_t frame, Jump jump)
    {
        if (frame < 0)
            return false;
        if (frame >= length) {
            ended = true;
            return true;
        }
        if (!jump(frame))
            return false;
        ended = false;
        return true;
    }

    MemoryBlock mem;          // the block of OpenMemory; must outlive the source
    int rate = 0;             // Hz, found at open
    int chans = 0;            // 1 or 2
    int64_t length = -1;      // frames; -1 when unknown
    int64_t fileSize = -1;    // bytes of the file or block
    std::string id3;          // the 128-byte ID3v1 record, or ""
    bool ended = false;       // the next Read returns 0
};
