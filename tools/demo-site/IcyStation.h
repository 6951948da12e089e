#pragma once
// An endless ICY station: the definition read from a "<path>.icy" file, and the byte stream
// (looped audio with a metadata block after every `metaint` audio bytes) it produces.
//
// Definition file, one "key=value" a line, '#' starts a comment line:
//   name=…  genre=…            icy-name and icy-genre headers (bytes as they stand)
//   audio=music/loop.mp3       the looped audio, relative to the content folder
//                              (default: the requested path itself)
//   bitrate=128                kbit/s: the pace of sending, and icy-br
//   interval=5                 seconds of audio per title (fractions allowed)
//   metaint=16000              audio bytes between metadata blocks
//   burst=2                    seconds of audio sent at once when a listener connects
//   title=…                    one per line, in order, looped; bytes sent as they stand
#include <QByteArray>
#include <QList>
#include <QString>

struct IcyStation {
    QByteArray name;
    QByteArray genre;
    QString audio;
    int bitrateKbps = 128;
    double intervalSec = 5;
    qint64 metaint = 16000;
    double burstSec = 2;
    QList<QByteArray> titles;

    // Reads a definition; unknown keys are ignored, bad numbers keep the defaults.
    static IcyStation Parse(const QByteArray& text);
    qint64 BytesPerSecond() const { return qint64(bitrateKbps) * 1000 / 8; }
};

// "StreamTitle='<title>';" as one ICY metadata block: the length byte (blocks of 16) and the
// text padded with zeros. A title too long for 255*16 bytes is cut.
QByteArray IcyMetadataBlock(const QByteArray& title, bool closeQuote = true);

// Produces the body of one listener's connection. Not thread-safe; one per connection.
class IcyStream {
public:
    // `metaint` 0 or greater than the stream can reach: no metadata blocks at all.
    IcyStream(const IcyStation& station, QByteArray audio, bool withMetadata);
    void SetFaults(bool badMeta, bool unterminatedMeta) { BadMeta = badMeta; OpenMeta = unterminatedMeta; }
    qint64 Metaint() const { return MetaInt; }
    // Up to `audioBytes` bytes of audio with the metadata blocks that fall into them.
    QByteArray Next(qint64 audioBytes);
    qint64 AudioSent() const { return Sent; }

private:
    QByteArray NextMetadata();
    IcyStation Station;
    QByteArray Audio;
    qint64 MetaInt;
    qint64 Sent = 0;           // audio bytes sent so far
    qint64 Loop = 0;           // read position in Audio
    qint64 UntilMeta;          // audio bytes before the next metadata block
    int LastTitle = -1;
    bool BadMeta = false;
    bool OpenMeta = false;
};
