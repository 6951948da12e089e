#pragma once
// 16-bit PCM WAV files for the tests and benchmarks (header only, little-endian).
#include <QByteArray>
#include <QtEndian>
#include <cmath>

namespace Wav {

// A WAV header that claims `dataBytes` of samples and a RIFF size of `riffBytes`, whatever follows.
inline QByteArray Header(int channels, int rate, quint32 dataBytes, quint32 riffBytes)
{
    QByteArray h;
    const auto u32 = [&h](quint32 v) { v = qToLittleEndian(v); h.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&h](quint16 v) { v = qToLittleEndian(v); h.append(reinterpret_cast<const char*>(&v), 2); };
    h += "RIFF";
    u32(riffBytes);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels * 2));
    u16(quint16(channels * 2));
    u16(16);
    h += "data";
    u32(dataBytes);
    return h;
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

}
