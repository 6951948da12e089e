/*
 * Tests SntpClient's conversion between 64-bit NTP timestamps and QDateTime and the 48-byte
 * request it builds. It also tests Query against three kinds of server: DemoSite with a clock
 * offset or an injected fault, a pair of QUdpSockets in the test itself, and a chronyd started
 * from a temporary config. Query is asynchronous: it takes host, port and timeout and later calls
 * back with a result and the server's UTC time, which Ask turns into a waiting call. The fault
 * cases show that a reply the client rejects is dropped, so the client waits out its timeout and
 * reports NoReply. A kiss-of-death reply instead gives Refused.
 */
#include "content/SntpClient.h"
#include "support/DemoSite.h"
#include "support/Require.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {
struct Answer {
    // done stays false if the callback never runs, and the result starts as Error so a missing
    // answer cannot pass as Ok.
    bool done = false;
    SntpClient::Result result = SntpClient::Result::Error;
    QDateTime utc;
};

Answer Ask(SntpClient& client, quint16 port, int timeoutMs = 5000)
{
    Answer a;
    client.Query(QStringLiteral("127.0.0.1"), port, timeoutMs, [&a](SntpClient::Result r, const QDateTime& t) {
        a.done = true;
        a.result = r;
        a.utc = t;
    });
    // The extra 3 s leave room for the client's own timeout to fire its callback before this wait
    // gives up.
    TestEnv::WaitFor([&] { return a.done; }, timeoutMs + 3000);
    return a;
}
}

TEST(SntpTimestamps, EraRuleAndRoundTrip)
{
    struct Case {
        quint64 seconds;
        const char* utc;
    };
    // The cases show the era rule. Seconds of 0x80000000 and above count from 1900. Smaller values
    // belong to the era that begins at 2036-02-07T06:28:16Z. For example, 100000 s after that
    // start is 1 day 3:46:40 later, which is 2036-02-08T10:14:56Z.
    const Case cases[] = {
        { 0x80000000ull, "1968-01-20T03:14:08Z" },
        { 3975100800ull, "2025-12-19T02:40:00Z" },
        { 0xFFFFFFFFull, "2036-02-07T06:28:15Z" },
        { 0ull, "2036-02-07T06:28:16Z" },          // era 1 begins
        { 100000ull, "2036-02-08T10:14:56Z" },
    };
    for (const Case& c : cases) {
        // The seconds go into the high 32 bits with a zero fraction. ToNtp must give the same
        // seconds back, so the conversion round-trips in both eras.
        const QDateTime t = SntpClient::FromNtp(c.seconds << 32);
        EXPECT_EQ(t.toString(Qt::ISODate), QString::fromLatin1(c.utc)) << c.seconds;
        EXPECT_EQ(SntpClient::ToNtp(t) >> 32, c.seconds);
    }
    const QByteArray r = SntpClient::Request(0x0102030405060708ull);
    ASSERT_EQ(r.size(), 48);
    // By the NTP packet layout, byte 0 packs leap indicator 0, version 3 and mode 3 (client). The
    // transmit timestamp occupies bytes 40 to 47, big-endian, and every other byte is zero.
    EXPECT_EQ(r[0], char(27));
    EXPECT_EQ(r.mid(40), QByteArray::fromHex("0102030405060708"));
    EXPECT_EQ(r.mid(1, 39), QByteArray(39, '\0'));
}

TEST(SntpClient, ValidReplyGivesTheServersTime)
{
    QTemporaryDir dir;
    DemoSite::Options o;
    o.sntp = true;
    o.sntpOffsetMs = 3 * 3600 * 1000;  // the server is three hours ahead of us
    DemoSite site(dir.path(), o);
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    SntpClient client;
    const Answer a = Ask(client, site.SntpPort());
    ASSERT_TRUE(a.done);
    EXPECT_EQ(a.result, SntpClient::Result::Ok);
    const qint64 ahead = QDateTime::currentDateTimeUtc().secsTo(a.utc);
    // Five seconds of slack cover the round trip and the test's own timing.
    EXPECT_NEAR(double(ahead), 3 * 3600.0, 5.0);
}

TEST(SntpClient, BadRepliesAreNotTaken)
{
    QTemporaryDir dir;
    DemoSite::Options o;
    o.sntp = true;
    DemoSite site(dir.path(), o);
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    struct Case {
        const char* fault;
        SntpClient::Result expected;
    };
    // Each fault name makes DemoSite spoil its reply one way. "none" comes last, so the same
    // client object must still get Ok after all the rejected replies.
    const Case cases[] = {
        { "short", SntpClient::Result::NoReply },   // ignored: the wait runs out
        { "zero", SntpClient::Result::NoReply },
        { "mode", SntpClient::Result::NoReply },
        { "origin", SntpClient::Result::NoReply },
        { "drop", SntpClient::Result::NoReply },
        { "unsync", SntpClient::Result::NoReply },  // leap indicator 3
        { "version", SntpClient::Result::NoReply }, // version 5
        { "kod", SntpClient::Result::Refused },
        { "none", SntpClient::Result::Ok },
    };
    SntpClient client;
    for (const Case& c : cases) {
        ASSERT_TRUE(site.SetSntpFault(QString::fromLatin1(c.fault)));
        // A 400 ms timeout keeps the cases that wait for nothing short.
        const Answer a = Ask(client, site.SntpPort(), 400);
        EXPECT_TRUE(a.done) << c.fault;
        EXPECT_EQ(int(a.result), int(c.expected)) << c.fault;
    }
}

TEST(SntpClient, ReplyFromAnotherPortIsIgnored)
{
    // A server that answers correctly, but from a port other than the one asked.
    QUdpSocket server, other;
    // One socket receives the request, and the other sends the reply from a different port.
    ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QUdpSocket::readyRead, [&] {
        QHostAddress from;
        quint16 port = 0;
        QByteArray req(48, '\0');
        server.readDatagram(req.data(), 48, &from, &port);
        QByteArray reply(48, '\0');
        reply[0] = char(0x24);  // version 4, server mode
        // Byte 1 is the stratum, and it must not be zero.
        reply[1] = 2;
        // The request's transmit timestamp is copied into the origin field at bytes 24 to 31. This
        // makes the reply pass the origin check, so the source port is its only flaw.
        reply.replace(24, 8, req.mid(40, 8));
        const quint64 now = SntpClient::ToNtp(QDateTime::currentDateTimeUtc());
        for (int i = 0; i < 8; ++i)
            reply[40 + i] = char(now >> (56 - 8 * i));
        other.writeDatagram(reply, from, port);
    });
    SntpClient client;
    const Answer a = Ask(client, server.localPort(), 500);
    EXPECT_TRUE(a.done);
    EXPECT_EQ(int(a.result), int(SntpClient::Result::NoReply));
}

TEST(SntpClient, RealNtpServer)
{
    const QString chronyd = QStandardPaths::findExecutable(QStringLiteral("chronyd"), { "/usr/sbin", "/sbin" });
    ORV_REQUIRE_COMPONENT("chronyd (chrony)", !chronyd.isEmpty());
    QTemporaryDir dir;
    QUdpSocket probe;  // a free UDP port for the server
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    // Binding port 0 makes the system pick a free port. The socket is closed again so chronyd can
    // bind that port.
    const quint16 port = probe.localPort();
    probe.close();
    QFile conf(dir.filePath("chrony.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("port %1\nbindaddress 127.0.0.1\ncmdport 0\nlocal stratum 8\nallow 127.0.0.1\n"
                              "pidfile %2/chronyd.pid\ndriftfile %2/drift\n")
                   .arg(port)
                   .arg(dir.path())
                   .toUtf8());
    conf.close();
    QProcess server;
    // -x: never touch the system clock; -d: stay in the foreground.
    server.start(chronyd, { "-d", "-x", "-f", conf.fileName() });
    ASSERT_TRUE(server.waitForStarted());
    SntpClient client;
    Answer a;
    // chronyd may not have bound the port right after start, so up to ten 500 ms queries are made,
    // stopping at the first Ok.
    for (int attempt = 0; attempt < 10 && a.result != SntpClient::Result::Ok; ++attempt)
        a = Ask(client, port, 500);  // until the server has bound its port
    server.terminate();
    server.waitForFinished(3000);
    EXPECT_EQ(int(a.result), int(SntpClient::Result::Ok));
    // chronyd serves the same machine's clock, so its time must be within 2 s of ours.
    EXPECT_LE(qAbs(QDateTime::currentDateTimeUtc().secsTo(a.utc)), 2);
}
