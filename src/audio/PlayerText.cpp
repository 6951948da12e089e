// Text rules of the player: time text, stream titles, metadata decoding.
#include "audio/TBassSimple.h"

#include <QStringDecoder>
#include <cmath>

namespace {
// Windows-1251, bytes 0x80..0xFF.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457};

QString FromCp1251(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80)
            out += QChar(b);
        else if (b < 0xC0)
            out += QChar(kCp1251[b - 0x80]);
        else
            out += QChar(char16_t(0x0410 + (b - 0xC0)));  // А..я are contiguous
    }
    return out;
}

bool IsUtf8(const QByteArray& bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = dec.decode(bytes);  // the conversion runs when the result is taken
    return !dec.hasError() && !text.isNull();
}
}

QString DecodeMetaText(const QByteArray& bytes, bool unicode)
{
    if (unicode && IsUtf8(bytes))
        return QString::fromUtf8(bytes);
    return FromCp1251(bytes);
}

QString TimeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const long long s = std::llrint(std::min(seconds, 1e12));  // ties to even
    const long long m = s / 60;
    if (m < 60)
        return QString::asprintf("%.2lld:%.2lld", m, s % 60);
    return QString::asprintf("%lld:%.2lld:%.2lld", m / 60, m % 60, s % 60);
}

// The value runs from after "StreamTitle='" to the first quote followed by ";" or by the end of the
// block, so quotes and semicolons inside a title are kept.
QString ParseStreamTitle(const QString& meta, bool* found)
{
    static const QString key = QStringLiteral("StreamTitle=");
    QString text = meta;
    while (text.endsWith(QChar(0)))
        text.chop(1);
    const qsizetype at = text.indexOf(key);
    if (found)
        *found = at >= 0;
    if (at < 0)
        return QString();
    qsizetype start = at + key.size();
    if (start < text.size() && text.at(start) == QLatin1Char('\'')) {
        ++start;
        qsizetype end = text.indexOf(QStringLiteral("';"), start);
        if (end < 0)
            end = text.endsWith(QLatin1Char('\'')) && text.size() - 1 >= start ? text.size() - 1 : text.size();
        return text.mid(start, end - start);
    }
    qsizetype end = text.indexOf(QLatin1Char(';'), start);
    return text.mid(start, (end < 0 ? text.size() : end) - start);
}
