/*
 * Answers SNTP queries on a loopback UDP socket, serving the system time shifted by OffsetMs and
 * reshaped by the current fault. ReadPending takes each datagram, calls OnQuery, builds the answer
 * with the static Reply and sends it at once or after DelayMs. The setters change OffsetMs, Fault
 * and DelayMs, which every later query uses.
 */
#include "SntpResponder.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QTimer>
#include <QtEndian>

namespace {
constexpr quint64 NtpEpochOffset = 2208988800ULL;   // seconds from 1900 to 1970

void PutTimestamp(QByteArray& packet, int at, qint64 unixMs)
{
    const quint64 seconds = quint64(unixMs / 1000) + NtpEpochOffset;
    // The millisecond part scaled to a 32-bit binary fraction: 500 ms gives 0x80000000, half a
    // second.
    const quint64 fraction = (quint64(unixMs % 1000) << 32) / 1000;
    qToBigEndian<quint32>(quint32(seconds), packet.data() + at);
    qToBigEndian<quint32>(quint32(fraction), packet.data() + at + 4);
}
}

SntpResponder::SntpResponder(QObject* parent) : QObject(parent)
{
    connect(&Socket, &QUdpSocket::readyRead, this, &SntpResponder::ReadPending);
}

bool SntpResponder::Listen(quint16 port)
{
    return Socket.bind(QHostAddress(QHostAddress::LocalHost), port);
}

void SntpResponder::SetNextHourIn(qint64 seconds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 target = now + seconds * 1000;           // when the hour shall start, real time
    const qint64 hourMs = 3600 * 1000;
    // Served time at `target` is a full hour: the first full hour after target - 1 h.
    const qint64 servedAtTarget = (target / hourMs) * hourMs;
    // Example: now 10:59:30, seconds 60: target 11:00:30 is floored to 11:00:00, so OffsetMs is
    // -30000 and served time reads 11:00:00 at the target.
    OffsetMs = servedAtTarget - target;
}

bool SntpResponder::SetFault(const QByteArray& fault)
{
    static const QList<QByteArray> known = {"drop", "short", "zero", "kod", "mode", "origin", "unsync", "version"};
    // An empty name or "none" also clears the delay.
    if (fault.isEmpty() || fault == "none") {
        Fault.clear();
        DelayMs = 0;
        return true;
    }
    if (fault.startsWith("delay=")) {
        bool ok = false;
        const int ms = fault.mid(6).toInt(&ok);
        if (!ok || ms < 0)
            return false;
        // The delay is capped at 600000 ms.
        DelayMs = qMin(ms, 600000);
        return true;
    }
    if (!known.contains(fault))
        return false;
    Fault = fault;
    return true;
}

QByteArray SntpResponder::Reply(const QByteArray& request, qint64 unixMs, const QByteArray& fault)
{
    // The low three bits must be client mode 3, and a request under 48 bytes is not answered.
    if (request.size() < 48 || (request[0] & 0x07) != 3 || fault == "drop")
        return {};
    QByteArray r(48, '\0');
    // The version field, bits 3 to 5, is echoed from the request.
    const int version = fault == "version" ? 5 : (request[0] >> 3) & 0x07;
    const int leap = fault == "unsync" ? 3 : 0;
    const int mode = fault == "mode" ? 3 : 4;
    r[0] = char((leap << 6) | (version << 3) | mode);
    r[1] = char(fault == "kod" ? 0 : 2);       // stratum
    r[2] = char(4);                             // poll
    r[3] = char(-20);                           // precision, about a microsecond
    r.replace(12, 4, fault == "kod" ? QByteArray("RATE") : QByteArray("LOCL"));
    PutTimestamp(r, 16, unixMs - 60000);        // reference: last set a minute ago
    // Bytes 40 to 47 of the request, its transmit timestamp, become the originate field; the
    // "origin" fault flips bits in its last byte.
    r.replace(24, 8, request.mid(40, 8));       // originate = the client's transmit time
    if (fault == "origin")
        r[31] = char(r[31] ^ 0x5A);
    // Receive and transmit carry the same served time.
    PutTimestamp(r, 32, unixMs);
    PutTimestamp(r, 40, unixMs);
    if (fault == "zero")
        r.replace(40, 8, QByteArray(8, '\0'));
    if (fault == "short")
        r.truncate(40);
    return r;
}

void SntpResponder::ReadPending()
{
    while (Socket.hasPendingDatagrams()) {
        // A datagram longer than 1024 bytes is read only up to that size.
        const QNetworkDatagram d = Socket.receiveDatagram(1024);
        if (OnQuery)
            OnQuery();
        // Served time is taken on receipt, so a delayed answer carries the time of arrival, not of
        // sending.
        const QByteArray reply = Reply(d.data(), QDateTime::currentMSecsSinceEpoch() + OffsetMs, Fault);
        if (reply.isEmpty())
            continue;
        const QHostAddress to = d.senderAddress();
        const quint16 port = quint16(d.senderPort());
        if (DelayMs > 0)
            QTimer::singleShot(DelayMs, this, [this, reply, to, port] { Socket.writeDatagram(reply, to, port); });
        else
            Socket.writeDatagram(reply, to, port);
    }
}
