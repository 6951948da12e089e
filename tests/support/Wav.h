#pragma once
// WAV files for the tests and benchmarks: 16-bit PCM and 32-bit float (header only, little-endian).
#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <vector>

namespace Wav {

// A WAV header of `format` (1 PCM, 3 float) and `bits` a sample that claims `dataBytes` of
// samples and a RIFF size of `riffBytes`, whatever follows.
inline QByteArray HeaderOf(int format, int bits, int channels, int rate, quint32 dataBytes, quint32 riffBytes)
{
    QByteArray h;
    const auto u32 = [&h](quint32 v) { v = qToLittleEndian(v); h.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&h](quint16 v) { v = qToLittleEndian(v); h.append(reinterpret_cast<const char*>(&v), 2); };
    h += "RIFF";
    u32(riffBytes);
    h += "WAVEfmt ";
    u32(16);
    u16(quint16(format));
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels * bits / 8));
    u16(quint16(channels * bits / 8));
    u16(quint16(bits));
    h += "data";
    u32(dataBytes);
    return h;
}

// A 16-bit PCM header that claims `dataBytes` of samples and a RIFF size of `riffBytes`.
inline QByteArray Header(int channels, int rate, quint32 dataBytes, quint32 riffBytes)
{
    return HeaderOf(1, 16, channels, rate, dataBytes, riffBytes);
}

// `frames` frames of a sine tone of `hz` at `rate`, the same on every channel, peak `amplitude`.
inline QByteArray Sine16(double hz, int frames, int channels, int rate, int amplitude)
{
    QByteArray out(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(out.data());
    for (int i = 0; i < frames; ++i) {
        const qint16 v = qToLittleEndian(qint16(amplitude * std::sin(2 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c)
            *s++ = v;
    }
    return out;
}

// A whole WAV file of a sine tone, `seconds` long.
inline QByteArray Tone(double hz, double seconds, int rate, int channels, int amplitude)
{
    const QByteArray pcm = Sine16(hz, int(rate * seconds), channels, rate, amplitude);
    return Header(channels, rate, quint32(pcm.size()), quint32(36 + pcm.size())) + pcm;
}

// A whole 32-bit float stereo WAV file of `samples` (mono, both channels the same).
inline QByteArray FloatStereo(const std::vector<float>& samples, int rate)
{
    QByteArray pcm;
    pcm.reserve(qsizetype(samples.size() * 8));
    for (float v : samples) {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        bits = qToLittleEndian(bits);
        pcm.append(reinterpret_cast<const char*>(&bits), 4);
        pcm.append(reinterpret_cast<const char*>(&bits), 4);
    }
    return HeaderOf(3, 32, 2, rate, quint32(pcm.size()), quint32(36 + pcm.size())) + pcm;
}

}
