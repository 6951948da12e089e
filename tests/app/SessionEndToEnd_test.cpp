// The playback session end to end: the real window, the real player on SDL's dummy output and
// the demo site, in the situations where the player, the radio clock, the jingle and the
// refresh meet.
#include "MainWindowUi.h"
#include "app/RadioClock.h"
#include "app/SessionTexts.h"
#include "app/TListModel.h"
#include "app/TQtSessionClock.h"
#include "app/TfMain.h"
#include "vis/TPanel.h"
#include "audio/TBassSimpleFX.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "app/TListView.h"
#include "support/DemoSite.h"
#include "support/StallProbe.h"
#include "support/TestEnv.h"
#include "windows/Dialogs.h"

#include <QElapsedTimer>
#include <functional>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
struct FixedClock : TQtSessionClock {
    QDateTime now;
    QDateTime UtcNow() const override { return now; }
};

struct Online : IConnectivityProbe {
    bool IsOnline() override { return true; }
};

using S = TPlaybackSession;

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        made = DemoSite::MakeAudio(media->filePath("short.mp3"), 1.0, "sine=frequency=330")
            && DemoSite::MakeAudio(media->filePath("long.mp3"), 30.0, "sine=frequency=440")
            && DemoSite::MakeAudio(media->filePath("jingle.mp3"), 2.5, "sine=frequency=880");
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override
    {
        ASSERT_TRUE(made) << "the ffmpeg tool could not make the test audio";
        ProgramFolder::SetOverride(folder.path());
        SetConnectivityProbe(std::make_shared<Online>());
        Dialogs::SetSink([this](Dialogs::Kind, const QString&, const QString& text) { boxes << text; });
        server = std::make_unique<DemoSite>(site.path());
        ASSERT_TRUE(server->IsRunning()) << server->Error().toStdString();
    }
    void TearDown() override
    {
        window.reset();
        ProgramFolder::SetOverride({});
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
    }
    void Media(const char* name, const QString& as)
    {
        QFile f(media->filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(DemoSite::WriteFile(site.path(), as, f.readAll()));
    }
    // 24 stations "/st<h>.mp3"; `moved` names hours whose station is at "/st<h>b.mp3".
    QByteArray RadioXml(QList<int> moved = {}) const
    {
        QByteArray r = "<radio>";
        for (int h = 0; h < 24; ++h)
            r += "<track url=\"" + server->Url(QStringLiteral("/st%1%2.mp3").arg(h).arg(moved.contains(h) ? "b" : "")).toUtf8()
                + "\" title=\"Station " + QByteArray::number(h) + "\" genre=\"G\" hour=\"" + QByteArray::number(h) + "\"/>";
        return r + "</radio>";
    }
    // The window at radio time 14:50 with the given lists, the site serving the same ones.
    void Start(const QByteArray& playlist = "<playlist/>")
    {
        for (const char* f : { "playlist.xml", "radio.xml", "ads.xml" }) {
            const QByteArray doc = QByteArray(f) == "radio.xml" ? RadioXml() : QByteArray(f) == "ads.xml" ? "<ads/>" : playlist;
            DemoSite::WriteFile(folder.path(), QLatin1String(f), doc);
            DemoSite::WriteFile(site.path(), QStringLiteral("ovres/") + QLatin1String(f), doc);
        }
        InstallSettings s;
        s.SiteUrl = server->BaseUrl();
        clock.now = QDateTime::fromString(QStringLiteral("2026-12-16T09:50:00Z"), Qt::ISODate);
        window = std::make_unique<TfMain>(s, &clock);
        ASSERT_TRUE(WaitListsRead(window));
        ASSERT_TRUE(Refreshed());
    }
    bool Refreshed(int ms = 8000)
    {
        return TestEnv::WaitFor([&] { return !window->PlayListLoader() && !window->RadioListLoader(); }, ms);
    }
    TPlaybackSession& Session() { return *window->Session(); }
    bool Playing(const QString& path) const
    {
        return window->Player()->Status() == 1 && window->Player()->filename() == server->Url(path);
    }
    int Gets(const QString& path) const
    {
        return int(server->RequestLog().filter(QRegularExpression(QStringLiteral("GET %1( |$)").arg(QRegularExpression::escape(path)))).size());
    }
    // Ticks the radio clock over the end of the hour.
    void RunToTheHour()
    {
        Session().ApplyNetworkTime(RadioClock::ToDateTime(Session().EndTime() - RadioClock::OneSecond).addSecs(-5 * 3600));
        Session().tmrDifTimeTimer();
        Session().tmrDifTimeTimer();
    }
    bool Locked() const { return !Ui(window).pnPlayer->isEnabled(); }

    static QTemporaryDir* media;
    static bool made;
    QTemporaryDir folder, site;
    std::unique_ptr<DemoSite> server;
    FixedClock clock;
    std::unique_ptr<TfMain> window;
    QStringList boxes;
};
QTemporaryDir* EndToEnd::media = nullptr;
bool EndToEnd::made = false;
}

// The hour changes in radio mode; the refresh it starts brings a radio.xml that moves the new
// hour's station while the jingle plays. The jingle plays to its end with the controls locked,
// then they unlock and the station plays from its new address; the old one is never asked for.
TEST_F(EndToEnd, HourChangeDuringARefreshThatMovesTheHoursStation)
{
    Media("long.mp3", "st14.mp3");
    Media("long.mp3", "st15b.mp3");
    Media("jingle.mp3", "wp-content/uploads/radio.mp3");
    Start();
    window->tbMainItems2Click();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing("/st14.mp3"); }, 8000));

    DemoSite::WriteFile(site.path(), QStringLiteral("ovres/radio.xml"), RadioXml({ 15 }));
    server->SetFault(QStringLiteral("/ovres/radio.xml"), QStringLiteral("delay=600,count=1"));
    RunToTheHour();
    EXPECT_TRUE(Session().IsRadioAd());
    EXPECT_TRUE(Locked());
    EXPECT_EQ(Ui(window).lbTrack->text(), SessionTexts::Jingle);

    ASSERT_TRUE(Refreshed());
    // The refresh has ended; the jingle still plays, as it was, with the controls locked.
    EXPECT_TRUE(Session().IsRadioAd());
    EXPECT_TRUE(Locked());
    EXPECT_EQ(Ui(window).lbTrack->text(), SessionTexts::Jingle);
    EXPECT_TRUE(window->Player()->filename().endsWith("/wp-content/uploads/radio.mp3"));

    ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing("/st15b.mp3"); }, 10000));
    EXPECT_FALSE(Session().IsRadioAd());
    EXPECT_FALSE(Locked());
    EXPECT_EQ(Ui(window).lbTrack->text(), "Station 15 (G)");
    EXPECT_EQ(Ui(window).lvRadioPlaylistModel->MarkedRow(), 15);
    EXPECT_GE(Gets("/wp-content/uploads/radio.mp3"), 1);
    EXPECT_EQ(Gets("/st15.mp3"), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Radio mode, the jingle missing, the new hour's station slow to answer, and the refresh bringing
// a new radio.xml in the middle of that connect: the station plays from its new address; no
// reference into the old list survives the replacement.
TEST_F(EndToEnd, RefreshReplacesTheStationListDuringASlowConnect)
{
    Media("long.mp3", "st14.mp3");
    Media("long.mp3", "st15.mp3");
    Media("long.mp3", "st15b.mp3");
    Start();
    window->tbMainItems2Click();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing("/st14.mp3"); }, 8000));
    server->SetFault(QStringLiteral("/st15.mp3"), QStringLiteral("delay=1500,count=1"));
    DemoSite::WriteFile(site.path(), QStringLiteral("ovres/radio.xml"), RadioXml({ 15 }));
    server->SetFault(QStringLiteral("/ovres/radio.xml"), QStringLiteral("delay=300,count=1"));
    RunToTheHour();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing("/st15b.mp3"); }, 10000));
    EXPECT_FALSE(Locked());
    EXPECT_EQ(Ui(window).lbTrack->text(), "Station 15 (G)");
    QTest::qWait(2000);  // a late start of the old address would show now
    EXPECT_TRUE(Playing("/st15b.mp3"));
    EXPECT_EQ(Session().CurrentState(), S::State::Playing);
}

// A live station drops twice and comes back each time: the same station plays again, the row
// and the marker never move, no other hour's station is asked for.
TEST_F(EndToEnd, StationThatDropsTwiceComesBackOnTheSameRow)
{
    Media("short.mp3", "st14.mp3");  // ends after a second: a dropped stream
    Start();
    window->tbMainItems2Click();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing("/st14.mp3"); }, 8000));
    QStringList seen;
    int drops = 0;
    QObject::connect(&Session(), &S::StatusLineChanged, [&](const QString& t) { seen << t; });
    QObject::connect(&Session(), &S::StateChanged, [&](S::State s) { drops += s == S::State::Reconnecting; });
    ASSERT_TRUE(TestEnv::WaitFor([&] { return drops == 2; }, 15000));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing("/st14.mp3"); }, 5000));
    EXPECT_EQ(Ui(window).lbTrack->text(), "Station 14 (G)");
    EXPECT_EQ(Session().CurrentStream(), 14);
    EXPECT_EQ(Ui(window).lvRadioPlaylistModel->MarkedRow(), 14);
    EXPECT_TRUE(seen.contains(SessionTexts::ReconnectText(1, 3))) << seen.join('|').toStdString();
    EXPECT_FALSE(seen.contains(SessionTexts::ReconnectText(2, 3))) << "each drop came back at the first try";
    for (int h = 0; h < 24; ++h)
        if (h != 14) {
            EXPECT_EQ(Gets(QStringLiteral("/st%1.mp3").arg(h)), 0) << h;
        }
    EXPECT_FALSE(Ui(window).bLoop->isChecked());
}

// Every source of the list fails (the site has none of them): after a whole pass the next one
// waits 1 s, then 2, 4, 8 ... The connects are counted on the site's log over 30 s.
TEST_F(EndToEnd, SiteDownForAWholePassBacksOff)
{
    QByteArray playlist = "<playlist>";
    for (int i = 0; i < 3; ++i)
        playlist += "<item><song src=\"" + server->Url(QStringLiteral("/gone%1.mp3").arg(i)).toUtf8() + "\" track=\"T"
            + QByteArray::number(i) + "\"/><info artist=\"A\" album=\"B\"/></item>";
    Start(playlist + "</playlist>");
    QList<qint64> passes;  // when each pass started
    QElapsedTimer t;
    t.start();
    QObject::connect(&Session(), &S::StateChanged, [&](S::State s) {
        if (s == S::State::Waiting)
            passes << t.elapsed();
    });
    window->bPlayClick();
    QTest::qWait(30000);
    int connects = 0;
    for (int i = 0; i < 3; ++i)
        connects += Gets(QStringLiteral("/gone%1.mp3").arg(i));
    // Passes end at about 0, 1, 3, 7 and 15 s: some 15 connects, where a skip every 30 ms
    // with no pause made several hundred.
    EXPECT_GE(connects, 9);
    EXPECT_LE(connects, 30);
    ASSERT_GE(passes.size(), 4);
    for (int i = 2; i < passes.size(); ++i)
        EXPECT_GT(passes[i] - passes[i - 1], (passes[i - 1] - passes[i - 2]) * 3 / 2) << i;
    EXPECT_EQ(Session().CurrentState(), S::State::Waiting);
    EXPECT_TRUE(Ui(window).lbTrack->text().startsWith(QStringLiteral("Источники недоступны"))) << Ui(window).lbTrack->text().toStdString();
    EXPECT_FALSE(Ui(window).bLoop->isChecked()) << "the skip's loop is never shown";

    // The site comes back and the listener clicks: it plays at once.
    Media("long.mp3", "gone1.mp3");
    window->Session()->PlayRow(S::List::Tracks, 1);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return Playing("/gone1.mp3"); }, 5000));
}

// The listener's commands while the station of the hour is still connecting (the site holds the
// connect): what plays in the end, the marker, the status line, and exactly one start announced
// (none after Stop or close), also once the held connect would have come through.
TEST_F(EndToEnd, CommandsDuringAPendingOpen)
{
    for (int h : { 13, 14, 15, 20 })
        Media("long.mp3", QStringLiteral("st%1.mp3").arg(h));
    struct Case {
        const char* name;
        std::function<void(TfMain&)> command;
        const char* plays;  // nullptr: nothing
        int marker;
        QString status;
    };
    const Case cases[] = {
        { "Stop", [](TfMain& w) { w.bStopClick(); }, nullptr, 14, SessionTexts::OnlineText },
        { "Next", [](TfMain& w) { w.bNextClick(); }, "/st15.mp3", 15, "Station 15 (G)" },
        { "Previous", [](TfMain& w) { w.bPreviousClick(); }, "/st13.mp3", 13, "Station 13 (G)" },
        { "double click on row 20",
          [](TfMain& w) {
              TListView* list = Ui(w).lvRadioPlaylist;
              list->setCurrentIndex(list->model()->index(20, 0));
              w.lvRadioPlaylistDblClick();
          },
          "/st20.mp3", 20, "Station 20 (G)" },
        { "Play again", [](TfMain& w) { w.bPlayClick(); }, "/st14.mp3", 14, "Station 14 (G)" },
        { "close", [](TfMain& w) { w.close(); }, nullptr, 14, SessionTexts::OnlineText },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        server->SetFault(QStringLiteral("/st14.mp3"), QStringLiteral("delay=1500,count=1"));
        int started = 0;
        QObject::connect(&Session(), &S::PlaybackStarted, [&] { ++started; });
        window->tbMainItems2Click();  // radio mode: the station of hour 14 connects
        ASSERT_EQ(Session().CurrentState(), S::State::Opening);
        QTest::qWait(300);
        ASSERT_EQ(Session().CurrentState(), S::State::Opening) << "the connect was not held";
        c.command(*window);
        if (c.plays) {
            ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing(QLatin1String(c.plays)); }, 10000));
        }
        QTest::qWait(2000);  // the held connect has come through by now
        if (c.plays)
            EXPECT_TRUE(Playing(QLatin1String(c.plays))) << window->Player()->filename().toStdString();
        else
            EXPECT_NE(window->Player()->Status(), 1) << window->Player()->filename().toStdString();
        EXPECT_EQ(started, c.plays ? 1 : 0);
        EXPECT_EQ(Ui(window).lvRadioPlaylistModel->MarkedRow(), c.marker);
        EXPECT_EQ(Ui(window).lbTrack->text(), c.status);
        EXPECT_FALSE(Locked());
        window.reset();
        server->ClearFaults();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Many stream titles a second: the window stays live, the position display runs, the status
// line keeps the station and the spectrum keeps its panel.
TEST_F(EndToEnd, TitleStormKeepsTheWindowLive)
{
    IcyStationDef def;
    for (int i = 0; i < 100; ++i)
        def.titles << "Title " + QByteArray::number(i);
    def.intervalSec = 0.01;
    def.metaint = 160;
    def.audio = QStringLiteral("st14.mp3");
    Media("long.mp3", "st14.mp3");
    Start();
    // Hour 14's station is an ICY stream that changes its title a hundred times a second.
    ASSERT_TRUE(DemoSite::WriteStation(site.path(), QStringLiteral("/st14.mp3"), def));
    window->tbMainItems2Click();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Playing("/st14.mp3"); }, 8000));
    StallProbe stall;
    const QString before = Ui(window).Label1->text();
    int titles = 0;
    QObject::connect(&Session(), &S::StreamTitleShown, [&] { ++titles; });
    QTest::qWait(3000);
    EXPECT_GT(titles, 20);
    EXPECT_NE(Ui(window).Label1->text(), before) << "the position display stood still";
    EXPECT_TRUE(Ui(window).tmrPlaying->isActive());
    EXPECT_EQ(Ui(window).lbTrack->text(), "Station 14 (G)");
    EXPECT_EQ(Ui(window).panel2->Caption(), QString());
    EXPECT_LT(stall.LongestBusyMs(), 100);
    window->bStopClick();
}
