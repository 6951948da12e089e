/*
 * Reads a station definition and produces one listener's endless ICY body: looped audio with a
 * metadata block spliced in after every MetaInt audio bytes. An IcyStream carries Loop, Sent and
 * UntilMeta from one Next call to the next, so consecutive calls continue a single byte stream.
 * NextMetadata chooses the title from Sent and sends an empty block while the title is unchanged;
 * SetFaults changes only the blocks sent after it.
 */
#include "IcyStation.h"

#include <algorithm>
#include <limits>

namespace {
// Larger than any remaining audio count, so std::min in Next never stops at a metadata boundary.
constexpr qint64 NoMetadata = std::numeric_limits<qint64>::max();
}

IcyStation IcyStation::Parse(const QByteArray& text)
{
    IcyStation s;
    // Values are kept untrimmed except audio; a repeated scalar key keeps its last value, while
    // title lines accumulate.
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int eq = line.indexOf('=');
        if (line.startsWith('#') || eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1);
        bool ok = false;
        if (key == "name") s.name = value;
        else if (key == "genre") s.genre = value;
        else if (key == "audio") s.audio = QString::fromUtf8(value.trimmed());
        else if (key == "title") s.titles.append(value);
        else if (key == "bitrate") { const int v = value.toInt(&ok); if (ok && v > 0 && v <= 10000) s.bitrateKbps = v; }
        else if (key == "interval") { const double v = value.toDouble(&ok); if (ok && v > 0) s.intervalSec = v; }
        else if (key == "burst") { const double v = value.toDouble(&ok); if (ok && v >= 0 && v < 600) s.burstSec = v; }
        else if (key == "metaint") { const qint64 v = value.toLongLong(&ok); if (ok && v >= 0) s.metaint = v; }
    }
    return s;
}

QByteArray IcyMetadataBlock(const QByteArray& title, bool closeQuote)
{
    // The cut at 4080 bytes can drop the closing "';" too. Example: a 20-byte title makes 35
    // bytes, so 3 blocks: length byte 3 and 48 padded bytes.
    QByteArray text = "StreamTitle='" + title + (closeQuote ? "';" : "");
    text.truncate(255 * 16);
    const int blocks = int((text.size() + 15) / 16);
    text.append(QByteArray(blocks * 16 - text.size(), '\0'));
    return char(blocks) + text;
}

IcyStream::IcyStream(const IcyStation& station, QByteArray audio, bool withMetadata)
    : Station(station), Audio(std::move(audio)), MetaInt(station.metaint)
{
    // A non-empty buffer keeps the modulo in Next from dividing by zero and each pass moving
    // forward.
    if (Audio.isEmpty())
        Audio = QByteArray(4096, '\0');
    UntilMeta = withMetadata && MetaInt > 0 && MetaInt < (qint64(1) << 40) ? MetaInt : NoMetadata;
}

QByteArray IcyStream::Next(qint64 audioBytes)
{
    QByteArray out;
    while (audioBytes > 0) {
        // Each pass stops at the request's end, the next metadata point, or the end of the audio
        // loop. Example: metaint 16000, audio 10000, request 20000: passes of 10000 (wrap), 6000
        // (block), 4000.
        const qint64 n = std::min({audioBytes, UntilMeta, qint64(Audio.size()) - Loop});
        out.append(Audio.constData() + Loop, n);
        Loop = (Loop + n) % Audio.size();
        Sent += n;
        audioBytes -= n;
        if (UntilMeta != NoMetadata) {
            UntilMeta -= n;
            if (UntilMeta == 0) {
                out.append(NextMetadata());
                UntilMeta = MetaInt;
            }
        }
    }
    return out;
}

QByteArray IcyStream::NextMetadata()
{
    if (BadMeta) {
        QByteArray junk(255 * 16, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 131 + 7) & 0xFF);
        return char(255) + junk;
    }
    if (Station.titles.isEmpty())
        return QByteArray(1, '\0');
    // Example: 128 kbit/s is 16000 bytes/s; with interval 5 each title spans 80000 bytes, so Sent
    // 200000 picks title 2, taken modulo the title count.
    const double perTitle = Station.intervalSec * double(Station.BytesPerSecond());
    const int index = int(qint64(double(Sent) / perTitle) % Station.titles.size());
    // LastTitle starts at -1, so the first block always carries a title.
    if (index == LastTitle)
        return QByteArray(1, '\0');
    LastTitle = index;
    return IcyMetadataBlock(Station.titles[index], !OpenMeta);
}
