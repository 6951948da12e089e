/*
 * Wraps a plug-in decoder as an AudioSource. Rate, channels, length and file size come from the
 * info copied at construction. Read and Seek call the plug-in table, and destruction closes the
 * decoder through it, so the table must outlive the source.
 */
#pragma once
// A decoder provided by a format plug-in.
#include "audio/AudioSource.h"
#include "audio/BassPluginApi.h"

class PluginSource : public AudioSource {
public:
    PluginSource(const OrvPluginTable* table, OrvDecoder* decoder, const OrvStreamInfo& info)
        : table(table), decoder(decoder), info(info) {}
    ~PluginSource() override { table->close(decoder); }
    int Rate() const override { return info.rate; }
    int Chans() const override { return info.chans; }
    int64_t LengthFrames() const override { return info.length; }
    int Read(float* out, int frames) override { return table->read(decoder, out, frames); }
    bool Seek(int64_t frame) override { return table->seek(decoder, frame) != 0; }
    int64_t FileSize() const override { return info.fileSize; }

private:
    const OrvPluginTable* table;
    OrvDecoder* decoder;
    OrvStreamInfo info;
};
