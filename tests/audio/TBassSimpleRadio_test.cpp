// Network streams through the player, against the demo site's HTTP/ICY server on 127.0.0.1.
#include "AudioTestKit.h"
#include "support/DemoSite.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace AudioTestKit;

namespace {
// What the player reported in one run: titles with the playback position at each title change, and
// the play, error and end events in order.
struct TitleLog {
    QStringList titles;
    QList<double> positions;  // player position when each title arrived
    QStringList events;
};

class Radio : public ::testing::Test {
protected:
    // One demo site and one content directory serve every test of the suite; the 4 s a.mp3 is the
    // audio that Station uses when a definition names none.
    static void SetUpTestSuite()
    {
        SetUpLayer();
        content = new QTemporaryDir;
        ASSERT_TRUE(DemoSite::MakeAudio(content->path() + "/a.mp3", 4.0));
        site = new DemoSite(content->path());
        ASSERT_TRUE(site->IsRunning()) << site->Error().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The site goes before the directory whose files it serves.
        delete site;
        delete content;
        site = nullptr;
        content = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(site, nullptr);
        // A 2 s network time-out keeps every failing source inside the 3.5 s that
        // UnreachableOrWrongSourcesFailInTime allows.
        BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 2000);
        player = std::make_unique<TBassSimpleFX>(nullptr);
        // The callbacks write into log, which a test may replace by assignment between runs.
        player->OnTitleChange = [this](TBassSimple* p) {
            log.titles << p->title;
            log.positions << p->SecondsPosition();
        };
        player->OnPlay = [this](TBassSimple*) { log.events << "play"; };
        player->OnStreamError = [this](TBassSimple*) { log.events << "error"; };
        player->OnEndPlay = [this](TBassSimple*) { log.events << "end"; };
    }
    // log is declared after player, so it is destroyed first; resetting player here removes the
    // callbacks that point into log before that happens.
    void TearDown() override { player.reset(); }
    // Writes a station definition under content and returns its address; EXPECT is used and not
    // ASSERT because this function returns a value.
    static QString Station(const QString& path, IcyStationDef def)
    {
        if (def.audio.isEmpty())
            def.audio = "a.mp3";
        EXPECT_TRUE(DemoSite::WriteStation(content->path(), path, def));
        return site->Url(path);
    }

    static QTemporaryDir* content;
    static DemoSite* site;
    std::unique_ptr<TBassSimpleFX> player;
    TitleLog log;
};
QTemporaryDir* Radio::content = nullptr;
DemoSite* Radio::site = nullptr;
}

TEST_F(Radio, TitlesFollowWhatIsHeard)
{
    IcyStationDef def;
    def.titles = {"First One", "Rock 'n' Roll; Live"};
    def.intervalSec = 1.0;
    // A title every 1 s of audio, a metadata block every 8000 bytes, and 2 s of audio sent up
    // front.
    def.metaint = 8000;
    def.burstSec = 2.0;
    const QString url = Station("/fm", def);
    player->Play(url);
    ASSERT_TRUE(WaitOpened(*player));
    ASSERT_EQ(player->Status(), 1) << log.events.join(",").toStdString();
    EXPECT_TRUE(player->Radio());
    ASSERT_GE(log.titles.size(), 2);
    // Opening reports Loading ... first, then the first title of the station.
    EXPECT_EQ(log.titles[0], "Loading ...");
    EXPECT_EQ(log.titles[1], "First One");
    ASSERT_TRUE(TestEnv::WaitFor([&] { return log.titles.contains("Rock 'n' Roll; Live"); }, 4000));
    // The block carrying the second title follows 1 s of audio; the burst was already received
    // long before, so an early title would show up near position 0.
    const double at = log.positions[log.titles.indexOf("Rock 'n' Roll; Live")];
    EXPECT_GT(at, 0.85);
    EXPECT_LT(at, 1.3);
    // A live station is expected to report 0 kbps.
    EXPECT_EQ(player->kbps(), 0);
    player->Stop();
    EXPECT_EQ(player->Status(), -1);
    EXPECT_FALSE(player->Radio());
    // Stop clears the Radio flag but keeps the address as the file name for a later Play().
    EXPECT_EQ(player->filename(), url);
}

TEST_F(Radio, Utf8AndWindows1251Titles)
{
    IcyStationDef def;
    // The second title is given as raw bytes in the single-byte code page that the test name
    // names, not as UTF-8; both must arrive as the Unicode titles checked below.
    def.titles = {QStringLiteral("Кино - Группа крови").toUtf8(), QByteArray("\xC0\xEB\xE8\xF1\xE0 - \xD2\xF0\xE0\xF1\xF1\xE0")};
    def.intervalSec = 0.5;
    def.metaint = 4000;
    const QString url = Station("/cyr", def);
    player->Play(url);
    ASSERT_TRUE(WaitOpened(*player));
    ASSERT_EQ(player->Status(), 1);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return log.titles.contains(QStringLiteral("Алиса - Трасса")); }, 4000))
        << log.titles.join("|").toStdString();
    EXPECT_TRUE(log.titles.contains(QStringLiteral("Кино - Группа крови")));
}

TEST_F(Radio, PlainFileOverHttpPlaysToTheEnd)
{
    ASSERT_TRUE(DemoSite::MakeAudio(content->path() + "/short.mp3", 0.8));
    // ClearFaults removes any fault an earlier test set on the shared site.
    site->ClearFaults();
    // The scheme in capitals is a network address too.
    const QString url = site->Url("/short.mp3").replace("http://", "HTTP://");
    player->Play(url);
    ASSERT_TRUE(WaitOpened(*player));
    ASSERT_EQ(player->Status(), 1);
    // After Loading ..., the address is reported as the title twice.
    EXPECT_EQ(log.titles, QStringList({"Loading ...", url, url}));
    // A file behind a URL has a length, a bit rate and can be sought (by range requests).
    EXPECT_NEAR(player->SecondsLength(), 0.8, 0.06);
    // The bit rate is expected within 12 of 128 kbps.
    EXPECT_NEAR(player->kbps(), 128, 12);
    player->SetSecondsPosition(0.4);
    EXPECT_NEAR(player->SecondsPosition(), 0.4, 0.01);
    // The 0.8 s file then plays out to OnEndPlay, and the player ends closed.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return log.events.contains("end"); }, 4000));
    EXPECT_EQ(player->Status(), -1);
}

TEST_F(Radio, PlaylistsAreFollowedInOrder)
{
    ASSERT_TRUE(DemoSite::MakeAudio(content->path() + "/list.mp3", 1.0));
    const QString good = site->Url("/list.mp3");
    // The site answers dead with 404; both playlists list it first, so the player has to move on
    // to the next entry.
    const QString dead = site->FaultUrl("status=404", "/list.mp3");
    ASSERT_TRUE(DemoSite::WriteFile(content->path(), "radio.m3u", ("#EXTM3U\n" + dead + "\n" + good + "\n").toUtf8()));
    // The pls names its second entry relatively, as list.mp3, so it only plays if that name is
    // taken against the playlist's own address.
    ASSERT_TRUE(DemoSite::WriteFile(content->path(), "radio.pls",
                                    ("[playlist]\nNumberOfEntries=2\nFile1=" + dead + "\nTitle1=x\nFile2=list.mp3\n").toUtf8()));
    for (const QString& list : {QString("/radio.m3u"), QString("/radio.pls")}) {
        // Each list starts with a fresh log and ends with Stop, so every run opens from a closed
        // player.
        log = TitleLog();
        player->Play(site->Url(list));
        ASSERT_TRUE(WaitOpened(*player));
        EXPECT_EQ(player->Status(), 1) << list.toStdString();
        player->Stop();
    }
    // A playlist that names itself ends in an error, not a loop.
    ASSERT_TRUE(DemoSite::WriteFile(content->path(), "self.m3u", (site->Url("/self.m3u") + "\n").toUtf8()));
    log = TitleLog();
    player->Play(site->Url("/self.m3u"));
    ASSERT_TRUE(WaitOpened(*player));
    // Only an error is reported, with no play.
    EXPECT_EQ(log.events, QStringList({"error"}));
}

// Sources that cannot be opened give OnStreamError within the time-out, and nothing else.
TEST_F(Radio, UnreachableOrWrongSourcesFailInTime)
{
    // Listening and then closing gives a local port that refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QString("http://127.0.0.1:%1/x.mp3").arg(closed.serverPort());
    closed.close();
    ASSERT_TRUE(DemoSite::WriteFile(content->path(), "page.html", "<html><body>Not a stream</body></html>"));
    // A refused connection, an HTML page, a missing file, and three fault modes of the demo site.
    const QStringList urls = {refused, site->Url("/page.html"), site->FaultUrl("hang", "/a.mp3"),
                              site->FaultUrl("status=500", "/a.mp3"), site->FaultUrl("stall=100", "/a.mp3"),
                              site->Url("/missing.mp3")};
    for (const QString& url : urls) {
        log = TitleLog();
        QElapsedTimer t;
        t.start();
        player->Play(url);
        EXPECT_LT(t.elapsed(), 200) << url.toStdString();  // returns at once
        ASSERT_TRUE(WaitOpened(*player, 5000)) << url.toStdString();
        // The error must arrive within 3.5 s: the 2 s time-out from SetUp plus slack.
        EXPECT_LT(t.elapsed(), 3500) << url.toStdString();
        EXPECT_EQ(log.events, QStringList({"error"})) << url.toStdString();
        // The title goes from Loading ... to the address and to nothing else.
        EXPECT_EQ(log.titles, QStringList({"Loading ...", url})) << url.toStdString();
        EXPECT_EQ(player->Status(), -1);
    }
}

TEST_F(Radio, BrokenMetadataNeitherCrashesNorHangs)
{
    IcyStationDef def;
    def.titles = {"One", "Two"};
    def.intervalSec = 0.3;
    def.metaint = 2000;
    Station("/odd", def);
    // What the title ends as: the block's StreamTitle, or the address when no title is read.
    const struct {
        const char* fault;
        bool plays;
        const char* title;  // nullptr: the address
    } cases[] = {{"metaint=0", true, nullptr}, {"metaint=1000000000", true, nullptr}, {"badmeta", true, nullptr},
                 {"metaopen", true, "One"}, {"drop=2005", false, nullptr}, {"icystatus", true, "One"}};
    for (const auto& c : cases) {
        log = TitleLog();
        const QString url = site->FaultUrl(c.fault, "/odd");
        const QString title = c.title ? QString::fromUtf8(c.title) : url;
        player->Play(url);
        ASSERT_TRUE(WaitOpened(*player)) << c.fault;
        if (c.plays) {
            EXPECT_EQ(player->Status(), 1) << c.fault;
        }
        // Waits up to 10 s for the last title to be the expected one; whatever came between is not
        // checked, only that the first was Loading ....
        EXPECT_TRUE(TestEnv::WaitFor([&] { return !log.titles.isEmpty() && log.titles.last() == title; }, 10000))
            << c.fault << ": " << log.titles.join(" | ").toStdString();
        ASSERT_FALSE(log.titles.isEmpty()) << c.fault;
        EXPECT_EQ(log.titles.first(), "Loading ...") << c.fault;
        player->Stop();
    }
}

TEST_F(Radio, HundredTitlesASecond)
{
    IcyStationDef def;
    // 200 titles, one every 0.01 s, with a metadata block every 160 bytes.
    for (int i = 0; i < 200; ++i)
        def.titles << "Title " + QByteArray::number(i);
    def.intervalSec = 0.01;
    def.metaint = 160;
    const QString url = Station("/fast", def);
    player->Play(url);
    ASSERT_TRUE(WaitOpened(*player));
    ASSERT_EQ(player->Status(), 1);
    // After 1 s of play, more than 20 title changes must have arrived, and the last must be a
    // station title, not the address.
    QTest::qWait(1000);
    EXPECT_GT(log.titles.size(), 20);
    EXPECT_TRUE(log.titles.last().startsWith("Title ")) << log.titles.last().toStdString();
}

// Odd icy-metaint headers that the demo site does not send: a tiny server in the test.
TEST_F(Radio, OddMetaintHeadersPlayWithoutTitles)
{
    const QByteArray mp3 = ReadAll(content->path() + "/a.mp3");
    for (const QByteArray& metaint : {QByteArray("-1"), QByteArray("abc")}) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Each connection reads the request, sends an HTTP/1.0 header with the given icy-metaint,
        // then the whole file, and closes, so the end of the data is the close of the connection.
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &mp3, metaint] {
                s->readAll();
                s->write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: " + metaint + "\r\n\r\n");
                s->write(mp3);
                s->disconnectFromHost();
            });
        });
        log = TitleLog();
        const QString url = QString("http://127.0.0.1:%1/s").arg(server.serverPort());
        player->Play(url);
        ASSERT_TRUE(WaitOpened(*player)) << metaint.constData();
        EXPECT_EQ(player->Status(), 1) << metaint.constData();
        // With a metaint that cannot be used, the stream plays and the title stays the address.
        EXPECT_EQ(player->title, url);
        player->Stop();
    }
}

TEST_F(Radio, ConnectCanBeAbortedFromAnotherThread)
{
    const QByteArray url = site->FaultUrl("hang", "/a.mp3").toUtf8();
    // With the time-out raised to 10 s, only the abort can end the hanging connect early.
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 10000);
    QElapsedTimer t;
    t.start();
    // After 300 ms, a second thread calls BASS_StreamAbortURL; the blocking BASS_StreamCreateURL
    // on this thread must then return 0 with BASS_ERROR_TIMEOUT well within 2 s.
    std::thread aborter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        BASS_StreamAbortURL();
    });
    const HSTREAM h = BASS_StreamCreateURL(url.constData(), 0, 0, nullptr, nullptr);
    aborter.join();
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_TIMEOUT);
    EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(Radio, FloatSwitchDuringAStreamClosesIt)
{
    IcyStationDef def;
    def.titles = {"x"};
    player->Play(Station("/float", def));
    ASSERT_TRUE(WaitOpened(*player));
    ASSERT_EQ(player->Status(), 1);
    // On a network stream the float switch closes the stream and does not reopen it, in either
    // direction.
    player->SetFloatDSP(false);
    EXPECT_EQ(player->Status(), -1);
    player->SetFloatDSP(true);
    EXPECT_EQ(player->Status(), -1);
    EXPECT_TRUE(player->FloatDSP());
}
