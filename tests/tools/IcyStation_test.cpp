// The demo site's ICY stations, checked with curl (framing, headers, faults) and with the
// ffmpeg tool (it decodes the stream and reports the titles).
#include "support/DemoSite.h"
#include "ToolRun.h"
#include "support/Require.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// What Unframe returns: the audio runs joined together and the metadata blocks in order.
struct Frames {
    QByteArray audio;
    QList<QByteArray> blocks;   // metadata blocks without their length byte, empty ones included
    bool ok = true;
};

// Splits an ICY body into audio and metadata blocks; a truncated last block is dropped.
Frames Unframe(const QByteArray& body, int metaint)
{
    Frames f;
    qint64 at = 0;
    // Each round takes up to metaint audio bytes, then a length byte whose value times 16 is the
    // block size. With metaint 4000, bytes 0–3999 are audio, byte 4000 holds L, the block is 16·L
    // bytes, and audio resumes after it; L = 0 gives an empty block.
    while (at < body.size()) {
        f.audio += body.mid(at, metaint);
        at += metaint;
        // A body that ends after an audio run, before a length byte, ends the walk without a
        // block.
        if (at >= body.size())
            break;
        const int length = quint8(body[at]) * 16;
        if (at + 1 + length > body.size())
            break;
        f.blocks.append(body.mid(at + 1, length));
        at += 1 + length;
    }
    return f;
}

QByteArray TitleOf(const QByteArray& block)
{
    QByteArray text = block;
    while (text.endsWith('\0'))
        text.chop(1);
    if (!text.startsWith("StreamTitle='") || !text.endsWith("';"))
        return "<bad>";
    // After the zero padding is stripped, 13 is the length of "StreamTitle='" and 15 adds the
    // closing "';". So "StreamTitle='First';" gives "First". Quotes inside the title stay, since
    // only the ends are checked, and any other shape yields "<bad>".
    return text.mid(13, text.size() - 15);
}

class IcyStationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The 3 s sine MP3 is made once for the suite, and its bytes are the reference for looped
        // audio; TearDownTestSuite frees both.
        Content = new QTemporaryDir;
        ASSERT_TRUE(DemoSite::MakeAudio(Content->filePath("loop.mp3"), 3, "sine=frequency=330"));
        QFile f(Content->filePath("loop.mp3"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Audio = new QByteArray(f.readAll());
    }
    static void TearDownTestSuite()
    {
        delete Content;
        delete Audio;
    }
    void SetUp() override
    {
        // Each test writes two stations that differ only in their titles, and starts its own site
        // over the shared content folder.
        IcyStationDef latin;
        latin.name = "Orvanta Test FM";
        latin.genre = "Ambient";
        latin.audio = "loop.mp3";
        latin.metaint = 4000;
        latin.intervalSec = 0.5;   // 8000 audio bytes per title: every second block changes it
        latin.burstSec = 1;
        latin.titles = {"First", "It's \"quoted\"; and more", "Third"};
        ASSERT_TRUE(DemoSite::WriteStation(Content->path(), "/radio/latin", latin));
        IcyStationDef cyr = latin;
        cyr.titles = {QByteArray("\xcf\xe5\xf1\xed\xff \xee \xcb\xf3\xed\xe5")};   // "Песня о Луне" in Windows-1251
        ASSERT_TRUE(DemoSite::WriteStation(Content->path(), "/radio/cp1251", cyr));
        Site = std::make_unique<DemoSite>(Content->path());
        ASSERT_TRUE(Site->IsRunning()) << Site->Error().toStdString();
    }
    // About `seconds` of a station, metadata asked for; headers in `head`.
    QByteArray Listen(const QString& url, double seconds, QByteArray* head = nullptr, bool meta = true)
    {
        // --max-time ends the endless stream, so curl's exit code is not checked. Headers go to
        // one file and the body to another; a file that was never written reads as empty.
        QTemporaryDir tmp;
        QStringList args = {"--max-time", QString::number(seconds), "-D", tmp.filePath("h"), "-o", tmp.filePath("b")};
        if (meta)
            args << "-H" << "Icy-MetaData: 1";
        Curl(args << url);
        QFile h(tmp.filePath("h")), b(tmp.filePath("b"));
        if (head && h.open(QIODevice::ReadOnly))
            *head = h.readAll();
        return b.open(QIODevice::ReadOnly) ? b.readAll() : QByteArray();
    }
    static bool IsLoopedAudio(const QByteArray& got)
    {
        // Each Audio-sized slice must equal the file, and the last partial slice must equal the
        // file's prefix. For 100000 bytes of a 48000-byte file, the slices at 0 and 48000 are
        // compared whole and the one at 96000 against the first 4000 bytes; an empty body fails.
        for (qint64 at = 0; at < got.size(); at += Audio->size())
            if (got.mid(at, Audio->size()) != Audio->left(got.size() - at))
                return false;
        return !got.isEmpty();
    }

    static QTemporaryDir* Content;
    static QByteArray* Audio;
    std::unique_ptr<DemoSite> Site;
};
QTemporaryDir* IcyStationTest::Content = nullptr;
QByteArray* IcyStationTest::Audio = nullptr;
}

TEST_F(IcyStationTest, FramesMetadataEveryMetaintBytesAndLoopsTheAudio)
{
    QByteArray head;
    const QByteArray body = Listen(Site->Url("/radio/latin"), 1.5, &head);
    EXPECT_TRUE(head.startsWith("HTTP/1.0 200 OK"));
    for (const char* h : {"icy-metaint: 4000", "icy-name: Orvanta Test FM", "icy-genre: Ambient", "Content-Type: audio/mpeg"})
        EXPECT_TRUE(head.contains(h)) << h;
    const Frames f = Unframe(body, 4000);
    ASSERT_GE(f.blocks.size(), 6);
    EXPECT_TRUE(IsLoopedAudio(f.audio));   // the 3 s file is 48000 bytes: the stream wraps
    // Block k carries the title of audio position k*4000; a title is sent once, then empty blocks.
    QList<QByteArray> titles;
    // The title changes every 8000 bytes. The block at 4000 carries title 0, 8000 title 1, 12000
    // nothing, 16000 title 2, 20000 nothing, and 24000 title 0 again.
    for (const QByteArray& b : f.blocks)
        titles << (b.isEmpty() ? QByteArray("-") : TitleOf(b));
    // The first block follows 4000 audio bytes (title 0), the second 8000 (title 1), and so on.
    EXPECT_EQ(titles.mid(0, 6), (QList<QByteArray>{"First", "It's \"quoted\"; and more", "-", "Third", "-", "First"}));
}

TEST_F(IcyStationTest, WithoutIcyMetadataRequestTheStreamIsPlainAudio)
{
    QByteArray head;
    const QByteArray body = Listen(Site->Url("/radio/latin"), 1, &head, false);
    EXPECT_FALSE(head.toLower().contains("icy-metaint"));
    EXPECT_TRUE(IsLoopedAudio(body));
}

TEST_F(IcyStationTest, IsPacedAtItsBitRateAfterTheBurst)
{
    const QByteArray body = Listen(Site->Url("/radio/latin"), 2, nullptr, false);
    // 1 s of burst + about 2 s at 16000 bytes/s; curl's own start-up takes a little of the time.
    EXPECT_GT(body.size(), 16000 * 3 / 2);
    // The bounds are above 24000 bytes and below 56000, which is 3 s at the bit rate plus 8000
    // bytes of slack.
    EXPECT_LT(body.size(), 16000 * 3 + 8000);
}

TEST_F(IcyStationTest, TitlesKeepTheirBytes)
{
    // This station has a single title, so the first block carries it; it is compared as raw bytes.
    const Frames f = Unframe(Listen(Site->Url("/radio/cp1251"), 1, nullptr), 4000);
    ASSERT_FALSE(f.blocks.isEmpty());
    EXPECT_EQ(TitleOf(f.blocks[0]), QByteArray("\xcf\xe5\xf1\xed\xff \xee \xcb\xf3\xed\xe5"));
}

TEST_F(IcyStationTest, FfmpegDecodesTheStreamAndSeesTheTitles)
{
    ORV_REQUIRE_PROGRAM("ffmpeg");
    // Decodes 2.5 s to the null output. With verbose logging, the stream details and metadata
    // updates go to stderr, which the checks search.
    const ToolResult r = RunTool("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "verbose", "-i", Site->Url("/radio/latin"),
                                            "-t", "2.5", "-f", "null", "-"}, 30000);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("icy-name        : Orvanta Test FM"));
    EXPECT_TRUE(r.err.contains("Audio: mp3, 44100 Hz, stereo"));
    EXPECT_TRUE(r.err.contains("Metadata update for StreamTitle: It's \"quoted\"; and more"));
    EXPECT_TRUE(r.err.contains("Metadata update for StreamTitle: Third"));
    // The progress line reaching 2 s shows that at least that much was decoded.
    EXPECT_TRUE(r.err.contains("time=00:00:02.")) << "decoded less than 2 s";
}

TEST_F(IcyStationTest, MetaintFaults)
{
    // 2147483648 is one past the largest signed 32-bit value. For both values the header repeats
    // the value as given, yet the body must hold no metadata blocks at all.
    for (const char* metaint : {"0", "2147483648"}) {
        QByteArray head;
        const QByteArray body = Listen(Site->FaultUrl(QString("metaint=") + metaint, "/radio/latin"), 1, &head);
        EXPECT_TRUE(head.contains(QByteArray("icy-metaint: ") + metaint)) << metaint;
        EXPECT_TRUE(IsLoopedAudio(body)) << metaint << ": no metadata blocks expected";
    }
}

TEST_F(IcyStationTest, BadAndUnterminatedMetadata)
{
    const QByteArray bad = Listen(Site->FaultUrl("badmeta", "/radio/latin"), 1);
    // A length byte of 255 announces 255 × 16 = 4080 bytes right after the first 4000 audio bytes;
    // none of those bytes may form a title.
    ASSERT_GT(bad.size(), 4000 + 1 + 4080);
    EXPECT_EQ(quint8(bad[4000]), 255);
    EXPECT_FALSE(bad.mid(4001, 4080).contains("StreamTitle"));
    const Frames open = Unframe(Listen(Site->FaultUrl("metaopen", "/radio/latin"), 1), 4000);
    ASSERT_FALSE(open.blocks.isEmpty());
    // The block opens a title without closing it, so TitleOf would give "<bad>"; the padding is
    // stripped here instead and the raw text compared.
    QByteArray text = open.blocks[0];
    while (text.endsWith('\0'))
        text.chop(1);
    EXPECT_EQ(text, "StreamTitle='First");
}

TEST_F(IcyStationTest, IcyStatusLineIsAcceptedByFfmpegButIsHttp09ToCurl)
{
    // curl takes "ICY 200 OK" for an HTTP/0.9 answer: refused unless allowed, then all body.
    EXPECT_EQ(Curl({"--max-time", "1", "-o", "/dev/null", Site->FaultUrl("icystatus", "/radio/latin")}).code, 1);
    // Once HTTP/0.9 is allowed, everything the server sends, status line included, becomes the
    // output until the half-second limit.
    const QByteArray raw = Curl({"--http0.9", "--max-time", "0.5", Site->FaultUrl("icystatus", "/radio/latin")}).out;
    EXPECT_TRUE(raw.startsWith("ICY 200 OK\r\n")) << raw.left(40).constData();
    ORV_REQUIRE_PROGRAM("ffmpeg");
    // ffmpeg accepts the ICY status line and still reads the station name and a title.
    const ToolResult r = RunTool("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "verbose", "-i",
                                            Site->FaultUrl("icystatus", "/radio/latin"), "-t", "1", "-f", "null", "-"}, 30000);
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("icy-name        : Orvanta Test FM"));
    EXPECT_TRUE(r.err.contains("Metadata update for StreamTitle: "));
}
