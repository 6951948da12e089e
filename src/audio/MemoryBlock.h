#pragma once
// What the decoders share for their sources: a block of memory read as a file through a
// decoder's reader callbacks, and the ID3v1 record at the end of a file or block. Inline, so the
// FFmpeg module (a library of its own) uses the same code without linking the audio layer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

struct MemoryBlock {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t pos = 0;

    // Copies up to `count` bytes from the position on and moves past them; the number copied.
    int64_t Read(void* out, int64_t count)
    {
        const int64_t n = std::clamp<int64_t>(size - pos, 0, std::max<int64_t>(count, 0));
        memcpy(out, data + pos, size_t(n));
        pos += n;
        return n;
    }
    // SEEK_SET, SEEK_CUR or SEEK_END: the new position, or -1 (position unchanged) outside the block.
    int64_t Seek(int64_t offset, int whence)
    {
        int64_t to = offset;
        if (whence == SEEK_CUR)
            to += pos;
        else if (whence == SEEK_END)
            to += size;
        if (to < 0 || to > size)
            return -1;
        pos = to;
        return to;
    }
};

// The 128-byte ID3v1 record at the end of a file, or "" (also: the file's size).
inline std::string Id3v1OfFile(const std::string& utf8Path, int64_t* size)
{
    FILE* f = fopen(utf8Path.c_str(), "rb");
    if (!f)
        return std::string();
    std::string tag;
    if (fseeko(f, 0, SEEK_END) == 0) {
        *size = ftello(f);
        char buf[128];
        if (*size >= 128 && fseeko(f, -128, SEEK_END) == 0 && fread(buf, 1, 128, f) == 128 && memcmp(buf, "TAG", 3) == 0)
            tag.assign(buf, 128);
    }
    fclose(f);
    return tag;
}

// The same for a block in memory.
inline std::string Id3v1OfMemory(const uint8_t* data, int64_t size)
{
    if (!data || size < 128 || memcmp(data + size - 128, "TAG", 3) != 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(data + size - 128), 128);
}
