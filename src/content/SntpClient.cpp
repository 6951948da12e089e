/*
 * Asks one SNTP server for the time over UDP and reports the outcome through a callback. Query
 * stores the callback, starts the time-out and resolves the host, or uses it directly when it is a
 * literal address. Send binds a new socket and writes a 48-byte request. Received filters the
 * datagrams and hands them to CheckReply. Finish reports only while FBusy is set, so whichever of
 * a reply, an error or the time-out comes first wins. A second Query replaces the callback of one
 * still running without calling it.
 */
#include "SntpClient.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

namespace {
constexpr qint64 Era0ToUnix = 2208988800LL;  // seconds from 1900-01-01 to 1970-01-01

// Big-endian read of 8 bytes at `at`; CheckReply's size check keeps offsets 24 and 40 inside the
// reply.
quint64 ReadBE64(const QByteArray& d, int at)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(d[at + i]);
    return v;
}
}

SntpClient::SntpClient(QObject* parent)
    : QObject(parent)
    , FSocket(new QUdpSocket(this))
    , FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { Finish(Result::NoReply, {}); });
    connect(FSocket, &QUdpSocket::readyRead, this, &SntpClient::Received);
}

SntpClient::~SntpClient()
{
    // Drops a lookup still running, so its callback cannot reach this object.
    if (FLookup >= 0)
        QHostInfo::abortHostLookup(FLookup);
}

QByteArray SntpClient::Request(quint64 transmit)
{
    QByteArray r(48, '\0');
    // Read with the bit fields CheckReply uses, 27 is mode 3 (client), version 3, leap 0; the
    // answer must come back as mode 4.
    r[0] = 27;
    // The transmit field, bytes 40..47, which the server copies into originate (bytes 24..31).
    for (int i = 0; i < 8; ++i)
        r[40 + i] = char(transmit >> (56 - 8 * i));
    return r;
}

QDateTime SntpClient::FromNtp(quint64 timestamp)
{
    const quint64 seconds = timestamp >> 32;
    const quint64 fraction = timestamp & 0xFFFFFFFFu;
    // RFC 4330 section 3: with the top bit clear the time is reckoned from 2036-02-07 06:28:16.
    const qint64 unixSeconds = qint64(seconds) - Era0ToUnix + ((seconds & 0x80000000u) ? 0 : (qint64(1) << 32));
    // fraction stays below 2^32, so times 1000 cannot overflow 64 bits; 0x80000000 gives 500 ms.
    const qint64 ms = unixSeconds * 1000 + qint64((fraction * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

quint64 SntpClient::ToNtp(const QDateTime& utc)
{
    const qint64 ms = utc.toMSecsSinceEpoch();
    // Masking to 32 bits wraps times after 2036 into the era FromNtp reads from a clear top bit.
    const quint64 seconds = quint64((ms / 1000 + Era0ToUnix) & 0xFFFFFFFFLL);
    // 500 ms gives (500 << 32) / 1000 = 0x80000000.
    const quint64 fraction = (quint64(ms % 1000) << 32) / 1000;
    return (seconds << 32) | fraction;
}

SntpClient::Result SntpClient::CheckReply(const QByteArray& reply, quint64 sentTransmit, QDateTime& utc)
{
    if (reply.size() < 48)
        return Result::Error;
    const quint8 first = quint8(reply[0]);
    const int mode = first & 7;
    const int version = (first >> 3) & 7;
    const int leap = first >> 6;
    const int stratum = quint8(reply[1]);
    // Leap indicator 3 is a server whose own clock is not synchronised: its time is no use.
    if (mode != 4 || version < 1 || version > 4 || leap == 3)
        return Result::Error;
    // Stratum 0 is the server's kiss-o'-death. It ends the query as Refused instead of being
    // skipped like a bad datagram.
    if (stratum == 0)
        return Result::Refused;
    const quint64 originate = ReadBE64(reply, 24);
    const quint64 transmit = ReadBE64(reply, 40);
    // Only a reply echoing our random value answers this request; a zero transmit carries no time.
    if (originate != sentTransmit || transmit == 0)
        return Result::Error;
    utc = FromNtp(transmit);
    return Result::Ok;
}

void SntpClient::Query(const QString& host, quint16 port, int timeoutMs, Done done)
{
    if (FLookup >= 0)
        QHostInfo::abortHostLookup(FLookup);
    FLookup = -1;
    FDone = std::move(done);
    FBusy = true;
    FPort = port;
    // Started before the lookup, so the time-out covers resolving as well as the reply.
    FTimer->start(timeoutMs);
    QHostAddress literal;
    if (literal.setAddress(host)) {
        Send(literal);
        return;
    }
    FLookup = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        FLookup = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            Finish(Result::Error, {});
        else
            Send(info.addresses().first());
    });
}

void SntpClient::Send(const QHostAddress& address)
{
    FServer = address;
    // Closing the old socket drops its port and any datagrams still queued on it.
    FSocket->abort();
    // A fresh port per query, so a late reply to an earlier one cannot be taken.
    if (!FSocket->bind(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                             : QHostAddress::AnyIPv4, 0)) {
        Finish(Result::Error, {});
        return;
    }
    // The transmit time we send is a random value: it only has to come back as the originate.
    FSent = QRandomGenerator::global()->generate64() | 1;
    // FSent is odd and so never zero; a datagram written short counts as a failure.
    if (FSocket->writeDatagram(Request(FSent), address, FPort) != 48)
        Finish(Result::Error, {});
}

void SntpClient::Received()
{
    while (FSocket->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray data(int(qMax<qint64>(FSocket->pendingDatagramSize(), 0)), '\0');
        const qint64 n = FSocket->readDatagram(data.data(), data.size(), &from, &fromPort);
        // Datagrams are read off even when idle or unreadable, so they do not pile up.
        if (!FBusy || n < 0)
            continue;
        data.resize(int(n));
        // Only the server we asked, from the port we asked, is heard.
        if (!from.isEqual(FServer, QHostAddress::TolerantConversion) || fromPort != FPort)
            continue;
        QDateTime utc;
        const Result r = CheckReply(data, FSent, utc);
        if (r == Result::Error)
            continue;  // not an answer to our request; keep waiting until the time-out
        // Ok and Refused both end the query.
        Finish(r, utc);
        return;
    }
}

void SntpClient::Finish(Result result, const QDateTime& utc)
{
    if (!FBusy)
        return;
    FBusy = false;
    FTimer->stop();
    FSocket->abort();
    // The callback is moved out before it runs, so it may start a new Query from inside.
    Done done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done(result, utc);
}
