/*
 * Sources that hand out a response body in pieces of at most max bytes: an in-memory array, a
 * slice of a file, an endless byte counter, and a rate-limited station stream.
 */
#include "BodySource.h"

QByteArray BytesBody::Read(qint64 max)
{
    // mid returns fewer bytes near the end and an empty array once At has passed the end.
    const QByteArray part = Bytes.mid(At, max);
    At += part.size();
    return part;
}

FileBody::FileBody(std::unique_ptr<QFile> file, qint64 offset, qint64 length)
    : File(std::move(file)), Left(length)
{
    // If the seek fails, Left becomes zero and the body is empty.
    if (!File->seek(offset))
        Left = 0;
}

QByteArray FileBody::Read(qint64 max)
{
    const QByteArray part = File->read(qMin(max, Left));
    // A file that shrank under us ends the body early; the client sees a short read.
    Left = part.isEmpty() ? 0 : Left - part.size();
    return part;
}

QByteArray EndlessBody::Read(qint64 max)
{
    // Each byte takes the next value of Next, so the pattern carries on across calls.
    QByteArray part(max, Qt::Uninitialized);
    for (char& c : part)
        c = char(Next++);
    return part;
}

IcyBody::IcyBody(IcyStream stream, qint64 bytesPerSecond, qint64 burstBytes)
    : Stream(std::move(stream)), BytesPerSecond(bytesPerSecond), Burst(burstBytes)
{
    Clock.start();
}

QByteArray IcyBody::Read(qint64 max)
{
    // Bytes allowed so far are the burst plus elapsed time at the stream rate, minus audio already
    // sent. Example: 16000 B/s with a 32000-byte burst after 500 ms with 40000 sent gives 32000 +
    // 8000 - 40000 = 0, so nothing is returned yet.
    const qint64 allowed = Burst + Clock.elapsed() * BytesPerSecond / 1000 - Stream.AudioSent();
    if (allowed <= 0)
        return {};
    return Stream.Next(qMin(max, allowed));
}
