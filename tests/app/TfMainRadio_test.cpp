// Radio mode in the real window with the real player (SDL's dummy output) and the demo site.
#include "MainWindowUi.h"
#include "app/RadioClock.h"
#include "app/TListModel.h"
#include "app/TQtSessionClock.h"
#include "app/TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "support/DemoSite.h"
#include "support/TestEnv.h"
#include "windows/Dialogs.h"

#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Real timers; the system's time fixed by the test.
struct FixedClock : TQtSessionClock {
    // The UTC time UtcNow returns; Start sets it before building the window, so the session starts
    // from that time.
    QDateTime now;
    QDateTime UtcNow() const override { return now; }
};

struct FakeProbe : IConnectivityProbe {
    // A test turns this off so that the window's next idle check finds the connection lost.
    bool online = true;
    bool IsOnline() override { return online; }
};

// Fixture that starts the demo site and the real window over a temporary program folder, with
// audio files made once for the whole suite.
class RadioMode : public ::testing::Test {
protected:
    // Audio is made once per suite with the ffmpeg tool: a 3 s 330 Hz station and a 0.6 s 880 Hz
    // jingle. The result is kept in made, so each test fails with a message rather than the suite
    // aborting.
    static void SetUpTestSuite()
    {
        // Allocated on the heap so the folder outlives every test, and deleted in
        // TearDownTestSuite.
        media = new QTemporaryDir;
        made = DemoSite::MakeAudio(media->filePath("station.mp3"), 3.0, "sine=frequency=330")
            && DemoSite::MakeAudio(media->filePath("jingle.mp3"), 0.6, "sine=frequency=880");
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override
    {
        ASSERT_TRUE(made) << "the ffmpeg tool could not make the test audio";
        ProgramFolder::SetOverride(folder.path());
        probe = std::make_shared<FakeProbe>();
        SetConnectivityProbe(probe);
        Dialogs::SetSink([this](Dialogs::Kind, const QString&, const QString& text) { boxes << text; });
        // The station audio is copied into the site folder before Start launches the server over
        // it.
        QFile::copy(media->filePath("station.mp3"), site.filePath("station.mp3"));
    }
    void TearDown() override
    {
        // The window is destroyed first, while the folder override and probe it was built with are
        // still set.
        window.reset();
        ProgramFolder::SetOverride({});
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
    }
    // Starts the site and the window with `stations` stations at the given radio-clock time.
    // `waitLists`: until the window has read the saved lists.
    void Start(int stations, bool jingle, const char* utc, bool waitLists = true)
    {
        // The jingle is served at wp-content/uploads/radio.mp3, the file the player is expected to
        // open at the hour's end; without it, that file is absent.
        if (jingle) {
            QFile f(media->filePath("jingle.mp3"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ASSERT_TRUE(DemoSite::WriteFile(site.path(), "wp-content/uploads/radio.mp3", f.readAll()));
        }
        // The server starts only after the files are in place and needs its URL for the lists, so
        // it is created here rather than in SetUp.
        server = std::make_unique<DemoSite>(site.path());
        ASSERT_TRUE(server->IsRunning()) << server->Error().toStdString();
        // Station h sits at hour h, and its URL carries ?h=h, so PlayingHour can tell which
        // station the player opened.
        QByteArray radio = "<radio>";
        for (int h = 0; h < stations; ++h)
            radio += "<track url=\"" + server->Url("/station.mp3?h=" + QString::number(h)).toUtf8()
                + "\" title=\"Station " + QByteArray::number(h) + "\" genre=\"G\" hour=\"" + QByteArray::number(h) + "\"/>";
        // With fewer than 24 stations, the later hours have no station: Start(10, ...) leaves hour
        // 14 empty.
        DemoSite::WriteFile(folder.path(), "radio.xml", radio + "</radio>");
        DemoSite::WriteFile(folder.path(), "ads.xml", "<ads/>");
        DemoSite::WriteFile(folder.path(), "playlist.xml",
                            "<p><item><song src=\"" + server->Url("/station.mp3").toUtf8() + "\" track=\"T\"/></item></p>");
        InstallSettings s;
        s.SiteUrl = server->BaseUrl();
        // ISODateWithMs accepts fractions such as 18:59:59.600Z, which the midnight test needs.
        clock.now = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODateWithMs);
        window = std::make_unique<TfMain>(s, &clock);
        // Passing false lets a test act before the window has read its saved lists.
        if (waitLists) {
            ASSERT_TRUE(WaitListsRead(window));
        }
    }
    bool PlayingHour(int h)
    {
        // True when the player's status is 1 and its file ends with that hour's ?h= query.
        return window->Player()->Status() == 1 && window->Player()->filename().endsWith("?h=" + QString::number(h));
    }
    // Ticks the clock to the end of the hour.
    void RunToTheHour()
    {
        TPlaybackSession& s = *window->Session();
        // EndTime - OneSecond is the hour's last second on the radio clock; taking 5 h off turns
        // it into the UTC time ApplyNetworkTime takes, since the radio clock runs 5 h ahead.
        s.ApplyNetworkTime(RadioClock::ToDateTime(s.EndTime() - RadioClock::OneSecond).addSecs(-5 * 3600));
        // Two ticks of the session timer follow; the tests expect the next hour to have begun
        // after them.
        s.tmrDifTimeTimer();
        s.tmrDifTimeTimer();
    }

    static QTemporaryDir* media;
    static bool made;
    QTemporaryDir folder, site;
    std::unique_ptr<DemoSite> server;
    std::shared_ptr<FakeProbe> probe;
    FixedClock clock;
    std::unique_ptr<TfMain> window;
    QStringList boxes;
};
// Static members are defined once here; made stays false until SetUpTestSuite succeeds.
QTemporaryDir* RadioMode::media = nullptr;
bool RadioMode::made = false;
}

// Radio mode switched on while the saved station list is still being read: the station of the
// hour is marked and plays as soon as the list is in place.
TEST_F(RadioMode, OnBeforeTheSavedStationsAreReadPlaysTheHoursStationOnceTheyAre)
{
    // 09:37:01 UTC is 14:37:01 on the radio clock, so hour 14's station is the one expected.
    Start(24, false, "2026-12-16T09:37:01Z", false);
    TfMain& w = *window;
    // The lists are read through the event loop, so right after construction they are not in place
    // yet.
    ASSERT_FALSE(w.ListsRead());  // no event has been handled since the window was built
    w.tbMainItems2Click();
    EXPECT_TRUE(w.Session()->RadioMode());
    ASSERT_TRUE(WaitListsRead(w));
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->rowCount(), 24);
    // The mark for hour 14 is set when the list arrives, even though radio mode was switched on
    // before.
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->MarkedRow(), 14);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return PlayingHour(14); }, 5000));
    EXPECT_EQ(Ui(w).lbTrack->text(), "Station 14 (G)");
}

// Checks that radio mode at 14:37:01 switches pages, sets the volume and plays station 14, counts
// down to the hour, and stops everything when switched off.
TEST_F(RadioMode, OnAt14_37_01PlaysRow14AndCountsDown)
{
    Start(24, true, "2026-12-16T09:37:01Z");
    TfMain& w = *window;
    EXPECT_EQ(w.Session()->CurrentUTCHour(), 14);
    EXPECT_EQ(w.Session()->CurrentStream(), 14);
    // Set to 8 before radio mode; the test expects 5 once the mode is on.
    Ui(w).tbVolume->setValue(8);
    w.tbMainItems2Click();
    EXPECT_TRUE(w.Session()->RadioMode());
    EXPECT_EQ(Ui(w).tbMainItems[2]->toolTip(), QString::fromUtf8("Выключить радио"));
    EXPECT_EQ(Ui(w).nbAdButtons->currentWidget()->objectName(), "Banner");
    EXPECT_EQ(Ui(w).nbPlaylists->currentWidget()->objectName(), "Radio");
    EXPECT_EQ(Ui(w).tbVolume->value(), 5);
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->MarkedRow(), 14);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return PlayingHour(14); }, 5000));
    EXPECT_EQ(Ui(w).lbTrack->text(), "Station 14 (G)");
    // Time 14:37:01 on the radio clock leaves 22 min 59 s to 15:00, the countdown expected below.
    w.Session()->ApplyNetworkTime(QDateTime::fromString("2026-12-16T09:37:01Z", Qt::ISODate));
    w.Session()->tmrDifTimeTimer();
    EXPECT_EQ(Ui(w).Label2->text(),
              RadioClock::CountdownText(22 * 60 * RadioClock::OneSecond + 59 * RadioClock::OneSecond,
                                        RadioClock::SystemLongTimeFormat()));

    // The second click switches radio mode off, showing the track list again and stopping
    // playback.
    w.tbMainItems2Click();  // off again: back to the track list, nothing plays
    EXPECT_FALSE(w.Session()->RadioMode());
    EXPECT_EQ(Ui(w).nbPlaylists->currentWidget()->objectName(), "Player");
    EXPECT_NE(w.Player()->Status(), 1);
    Ui(w).Label2->setText("kept");
    w.Session()->tmrDifTimeTimer();
    EXPECT_EQ(Ui(w).Label2->text(), "kept");  // the countdown is radio mode's only
}

// Checks that at the hour's end the jingle plays with most controls locked, and the next hour's
// station then starts with them unlocked.
TEST_F(RadioMode, HourEndsWithTheJingleThenTheNextStation)
{
    Start(24, true, "2026-12-16T09:50:00Z");
    TfMain& w = *window;
    w.tbMainItems2Click();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return PlayingHour(14); }, 5000));
    // The hour moves at once to 15, but the jingle plays first, and the station follows when the
    // jingle has finished.
    RunToTheHour();
    EXPECT_TRUE(w.Session()->IsRadioAd());
    EXPECT_EQ(w.Session()->CurrentUTCHour(), 15);
    EXPECT_EQ(w.Session()->CurrentStream(), 15);
    EXPECT_EQ(Ui(w).lbTrack->text(), QString::fromUtf8("Автопереключение радио"));
    // The player panel, the lists and the radio button are disabled while the jingle plays; the
    // first main button stays enabled.
    EXPECT_FALSE(Ui(w).pnPlayer->isEnabled());
    EXPECT_FALSE(Ui(w).nbPlaylists->isEnabled());
    EXPECT_FALSE(Ui(w).tbMainItems[2]->isEnabled());
    EXPECT_TRUE(Ui(w).tbMainItems[0]->isEnabled());
    EXPECT_TRUE(w.Player()->filename().endsWith("/wp-content/uploads/radio.mp3"));
    // The 0.6 s jingle must finish before station 15 starts, so the wait allows up to 8 s.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return PlayingHour(15); }, 8000));
    EXPECT_FALSE(w.Session()->IsRadioAd());
    EXPECT_TRUE(Ui(w).pnPlayer->isEnabled());
    EXPECT_TRUE(Ui(w).tbMainItems[3]->isEnabled());
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->MarkedRow(), 15);
    EXPECT_EQ(Ui(w).lbTrack->text(), "Station 15 (G)");
}

TEST_F(RadioMode, MissingJingleStartsTheStationAtOnce)
{
    // 18:59:59.6 UTC is 23:59:59.6 on the radio clock, 0.4 s before midnight; no jingle file is
    // served.
    Start(24, false, "2026-12-16T18:59:59.600Z");  // 23:59:59.6 on the radio clock
    TfMain& w = *window;
    EXPECT_EQ(w.Session()->CurrentUTCHour(), 23);
    w.tbMainItems2Click();
    // One tick carries the clock past midnight, so the hour wraps from 23 to 0.
    w.Session()->tmrDifTimeTimer();
    EXPECT_EQ(w.Session()->CurrentUTCHour(), 0);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return PlayingHour(0); }, 8000));
    EXPECT_FALSE(w.Session()->IsRadioAd());
    EXPECT_TRUE(Ui(w).pnPlayer->isEnabled());
}

// Checks that outside radio mode, the hour change only moves the current station: the playing
// track goes on, no jingle plays, and the hand-refresh flag is cleared.
TEST_F(RadioMode, InTrackModeTheHourOnlyMovesTheStation)
{
    Start(24, true, "2026-12-16T09:59:00Z");
    TfMain& w = *window;
    w.bPlayClick();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w.Player()->Status() == 1; }, 5000));
    const QString track = w.Player()->filename();
    // A refresh started by hand sets the hand mode that the hour change is expected to clear.
    w.tbMainItems3Click();  // a refresh by hand
    RunToTheHour();
    EXPECT_FALSE(w.Session()->IsRadioAd());
    EXPECT_EQ(w.Session()->CurrentStream(), 15);
    EXPECT_FALSE(w.Session()->UpdateHandMode());
    EXPECT_EQ(w.Player()->filename(), track);
    EXPECT_TRUE(Ui(w).pnPlayer->isEnabled());
}

TEST_F(RadioMode, HandChosenStationStaysUntilTheHourEnds)
{
    Start(24, true, "2026-12-16T09:50:00Z");
    TfMain& w = *window;
    w.tbMainItems2Click();
    // Choosing a station by hand overrides the hour's station until the hour changes.
    w.Session()->PlayRow(TPlaybackSession::List::Stations, 3);  // a double click on row 3
    w.Session()->tmrDifTimeTimer();
    EXPECT_EQ(w.Session()->CurrentStream(), 3);
    RunToTheHour();
    // The hour change returns to the hour's own station, 15, and discards the hand choice.
    EXPECT_EQ(w.Session()->CurrentStream(), 15);
}

TEST_F(RadioMode, ConnectionLostDuringTheJingleUnlocks)
{
    Start(24, true, "2026-12-16T09:50:00Z");
    TfMain& w = *window;
    w.tbMainItems2Click();
    RunToTheHour();
    ASSERT_TRUE(w.Session()->IsRadioAd());
    // The idle check finds the connection lost and ends the jingle, unlocking the controls it had
    // disabled.
    probe->online = false;
    w.aeMainIdle();
    EXPECT_FALSE(w.Session()->IsRadioAd());
    EXPECT_TRUE(Ui(w).pnPlayer->isEnabled());
    EXPECT_TRUE(Ui(w).nbPlaylists->isEnabled());
}

TEST_F(RadioMode, HourWithoutAStationPlaysNothing)
{
    // Only stations 0 to 9 exist, so hour 14 has none.
    Start(10, true, "2026-12-16T09:37:01Z");
    TfMain& w = *window;
    w.tbMainItems2Click();
    // The message goes to the track label; no dialog box is shown for it.
    EXPECT_EQ(Ui(w).lbTrack->text(), QString::fromUtf8("Нет станции для этого часа"));
    EXPECT_NE(w.Player()->Status(), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}
