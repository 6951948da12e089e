// Commands that arrive while a network open is pending, against the demo site with a station
// whose answer is delayed: the newest request wins, the superseded one raises nothing.
#include "AudioTestKit.h"
#include "support/DemoSite.h"

#include <QElapsedTimer>
#include <QTest>

using namespace AudioTestKit;

namespace {
constexpr int kDelayMs = 1500;  // the slow station's answer
QByteArray memoryBlock;         // a WAV file in memory, made by the fixture

class PendingOpen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetUpLayer();
        content = new QTemporaryDir;
        ASSERT_TRUE(DemoSite::MakeAudio(content->path() + "/a.mp3", 4.0));
        ASSERT_TRUE(!Tone(content->path(), "local.wav", 440, 3.0).isEmpty());
        memoryBlock = ReadAll(Tone(content->path(), "memory.wav", 330, 3.0));
        ASSERT_FALSE(memoryBlock.isEmpty());
        site = new DemoSite(content->path());
        ASSERT_TRUE(site->IsRunning()) << site->Error().toStdString();
        IcyStationDef slow;
        slow.audio = "a.mp3";
        slow.titles = {"Slow Station"};
        ASSERT_TRUE(DemoSite::WriteStation(content->path(), "/slow", slow));
        IcyStationDef fast = slow;
        fast.titles = {"Fast Station"};
        ASSERT_TRUE(DemoSite::WriteStation(content->path(), "/fast", fast));
    }
    static void TearDownTestSuite()
    {
        delete site;
        delete content;
        site = nullptr;
        content = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(site, nullptr);
        BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000);
        player = std::make_unique<TBassSimpleFX>(nullptr);
        player->OnTitleChange = [this](TBassSimple* p) { events << "title:" + p->title; };
        player->OnPlay = [this](TBassSimple* p) { events << "play:" + p->filename(); };
        player->OnStreamError = [this](TBassSimple* p) { events << "error:" + p->filename(); };
        player->OnReady = [this](TBassSimple* p) { events << "ready:" + p->filename(); };
    }
    void TearDown() override { player.reset(); }

    static QString SlowUrl() { return site->FaultUrl(QString("delay=%1").arg(kDelayMs), "/slow"); }
    static QString FastUrl() { return site->Url("/fast"); }
    static QString LocalFile() { return content->path() + "/local.wav"; }
    // Waits until the slow station's answer has come and gone (it is ignored or aborted).
    static void OutwaitTheSlowAnswer() { QTest::qWait(kDelayMs + 1000); }

    static QTemporaryDir* content;
    static DemoSite* site;
    std::unique_ptr<TBassSimpleFX> player;
    QStringList events;
};
QTemporaryDir* PendingOpen::content = nullptr;
DemoSite* PendingOpen::site = nullptr;

struct Command {
    const char* name;
    std::function<void(TBassSimple&)> run;
    QString (*plays)();     // the source playing afterwards; null: nothing plays
    bool radio;             // it is a network source
};

}

TEST_F(PendingOpen, PlayOfANetworkSourceReturnsAtOnceAndSaysLoading)
{
    QElapsedTimer t;
    t.start();
    player->Play(SlowUrl());
    EXPECT_LT(t.elapsed(), kDelayMs / 2);
    EXPECT_TRUE(player->Opening());
    EXPECT_EQ(player->Status(), -1);
    EXPECT_EQ(player->filename(), SlowUrl());
    EXPECT_EQ(player->title, "Loading ...");
    EXPECT_EQ(events, QStringList({"title:Loading ..."}));
    ASSERT_TRUE(WaitOpened(*player));
    EXPECT_EQ(player->Status(), 1);
    EXPECT_TRUE(player->Radio());
    EXPECT_EQ(events, QStringList({"title:Loading ...", "title:Slow Station", "ready:" + SlowUrl(),
                                   "title:Slow Station", "play:" + SlowUrl()}));
}

// Each command arrives while the slow station is still connecting.
TEST_F(PendingOpen, NewestRequestWins)
{
    const Command commands[] = {
        {"Stop", [](TBassSimple& p) { p.Stop(); }, nullptr, false},
        {"Pause of nothing", [](TBassSimple& p) { p.Pause(); }, nullptr, false},
        {"Reset", [](TBassSimple& p) { p.Reset(); }, nullptr, false},
        {"Play another station", [](TBassSimple& p) { p.Play(FastUrl()); }, &FastUrl, true},
        {"Play a local file", [](TBassSimple& p) { p.Play(LocalFile()); }, &LocalFile, false},
        {"Play a memory block", [](TBassSimple& p) { p.Play(&memoryBlock); }, [] { return QString(); }, false},
        {"Play the same station", [](TBassSimple& p) { p.Play(SlowUrl()); }, &SlowUrl, true},
        {"Play with no name", [](TBassSimple& p) { p.Play(); }, &SlowUrl, true},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        player->Stop();  // the case before waited out its superseded answer
        events.clear();
        const QStringList before = site->RequestLog();
        player->Play(SlowUrl());
        ASSERT_TRUE(player->Opening());
        QTest::qWait(300);  // the request has reached the site, which holds its answer
        ASSERT_TRUE(player->Opening());
        events.clear();
        c.run(*player);
        // Still the same request for the two commands that keep it; else it is over.
        const bool keeps = c.plays && c.plays() == SlowUrl();
        EXPECT_EQ(player->Opening(), keeps || (c.plays && c.radio));
        if (c.radio) {
            ASSERT_TRUE(WaitOpened(*player, kDelayMs + 5000));
        }
        OutwaitTheSlowAnswer();
        EXPECT_FALSE(player->Opening());
        if (!c.plays) {
            EXPECT_EQ(player->Status(), -1);
            EXPECT_TRUE(events.isEmpty()) << events.join(" | ").toStdString();
            continue;
        }
        EXPECT_EQ(player->Status(), 1);
        EXPECT_EQ(player->Radio(), c.radio);
        if (!c.plays().isEmpty()) {
            EXPECT_EQ(player->filename(), c.plays());
        }
        // Exactly one start, of the source that plays; nothing of the superseded open.
        EXPECT_EQ(events.filter("play:").size(), 1) << events.join(" | ").toStdString();
        EXPECT_TRUE(events.filter("error:").isEmpty()) << events.join(" | ").toStdString();
        if (c.plays() != SlowUrl()) {
            EXPECT_TRUE(events.filter("Slow Station").isEmpty()) << events.join(" | ").toStdString();
        }
        // Keeping the pending open asks the site nothing new.
        if (keeps) {
            QStringList sent = site->RequestLog().mid(before.size());
            EXPECT_EQ(sent.filter("/slow").size(), 1) << sent.join(" | ").toStdString();
        }
    }
    player->Stop();
}

// The superseded opens' answers arrive before or after the new source starts: either way they
// never reach the listener. Many quick changes end on the last one.
TEST_F(PendingOpen, BurstOfRequestsEndsOnTheLast)
{
    for (int i = 0; i < 6; ++i) {
        player->Play(i % 2 ? FastUrl() : SlowUrl());
        QTest::qWait(40 * i);  // some of the fast opens end meanwhile
    }
    player->Play(SlowUrl());
    events.clear();
    player->Play(FastUrl());
    ASSERT_TRUE(WaitOpened(*player));
    OutwaitTheSlowAnswer();
    EXPECT_EQ(player->Status(), 1);
    EXPECT_EQ(player->filename(), FastUrl());
    EXPECT_EQ(events.filter("play:").size(), 1) << events.join(" | ").toStdString();
    EXPECT_EQ(events.filter("play:").value(0), "play:" + FastUrl());
    EXPECT_TRUE(events.filter("Slow Station").isEmpty()) << events.join(" | ").toStdString();
    EXPECT_TRUE(events.filter("error:").isEmpty()) << events.join(" | ").toStdString();
}

// A failing open that was superseded says nothing either; the newest failing one does.
TEST_F(PendingOpen, OnlyTheNewestFailureIsReported)
{
    const QString dead = site->FaultUrl(QString("delay=%1,status=500").arg(kDelayMs / 2), "/slow");
    player->Play(dead);
    QTest::qWait(100);
    player->Play(site->FaultUrl("status=404", "/fast"));
    ASSERT_TRUE(WaitOpened(*player));
    OutwaitTheSlowAnswer();
    EXPECT_EQ(events.filter("error:"), QStringList({"error:" + site->FaultUrl("status=404", "/fast")}));
    EXPECT_EQ(player->Status(), -1);
}

// Destroying the player while it connects: nothing is raised afterwards, nothing crashes, and
// the destruction does not wait for the slow answer.
TEST_F(PendingOpen, DestroyingThePlayerDropsTheOpen)
{
    player->Play(SlowUrl());
    QTest::qWait(300);
    QElapsedTimer t;
    t.start();
    player.reset();
    EXPECT_LT(t.elapsed(), kDelayMs / 2);
    events.clear();
    OutwaitTheSlowAnswer();
    EXPECT_TRUE(events.isEmpty()) << events.join(" | ").toStdString();
}
