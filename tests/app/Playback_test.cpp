// The main window's playback over the real player (SDL dummy output) and generated tracks
// served by the loopback demo site: row choices, end of list, loop, random, stream errors,
// seek, volume, balance, pause, offline play and the info column's link.
#include "MainWindowUi.h"
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/PlaybackLogic.h"
#include "app/SessionTexts.h"
#include "app/FirstPaint.h"
#include "app/Startup.h"
#include "app/TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/TPlayList.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "vis/TPanel.h"
#include "vis/TSpectrum.h"
#include "windows/Dialogs.h"

#include "support/DemoSite.h"
#include "support/TestEnv.h"
#include "support/Wav.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The window's connectivity checks get this answer through SetConnectivityProbe, and the tests
// switch it at will.
class FixedProbe : public IConnectivityProbe
{
public:
    bool online = true;
    bool IsOnline() override { return online; }
};

// Receives the links the program hands to the browser.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls the handler by the method name given to setUrlHandler, so this must
    // stay a slot named open.
    void open(const QUrl& url) { opened.append(url); }
};

// 16-bit mono PCM WAV of a quiet tone, `seconds` long at `rate` samples a second.
QByteArray ToneWav(double seconds, int rate = 22050)
{
    // A 440 Hz tone at amplitude 3000 out of the 16-bit range. One channel at a low rate keeps the
    // long files small.
    return Wav::Tone(440, seconds, rate, 1, 3000);
}

struct Track
{
    QString src, track, artist, link;
};

// Values are HTML-escaped so that & or quotes in a URL or title cannot break the XML. Every item
// declares a duration of 0:01, whatever its file's real length.
QByteArray PlaylistXml(const QList<Track>& tracks)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist>\n";
    for (const Track& t : tracks)
        x += QStringLiteral("<item><song src=\"%1\" track=\"%2\" duration=\"0:01\"/>"
                            "<info artist=\"%3\" album=\"A\"/><itunes link=\"%4\"/></item>\n")
                 .arg(t.src.toHtmlEscaped(), t.track.toHtmlEscaped(), t.artist.toHtmlEscaped(),
                      t.link.toHtmlEscaped())
                 .toUtf8();
    return x + "</playlist>\n";
}

// Station i is given hour i, matching the way the session picks the station of an hour.
QByteArray RadioXml(const QStringList& urls)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<radio>\n";
    for (int i = 0; i < urls.size(); ++i)
        x += QStringLiteral("<track url=\"%1\" title=\"Station %2\" genre=\"Jazz\" hour=\"%2\"/>\n")
                 .arg(urls[i].toHtmlEscaped())
                 .arg(i)
                 .toUtf8();
    return x + "</radio>\n";
}

// A program folder with the given lists, the demo site serving short tracks, and the main window.
struct PlaybackFixture : ::testing::Test
{
    QTemporaryDir programDir, siteDir;
    std::shared_ptr<FixedProbe> probe = std::make_shared<FixedProbe>();
    std::unique_ptr<DemoSite> site;
    std::unique_ptr<TfMain> w;
    // Message boxes are collected here rather than shown, and printed when a window ends up
    // without a player.
    QStringList boxes;

    void SetUp() override
    {
        // The window built in Open reads this probe, so connectivity is whatever the test sets in
        // `probe->online`.
        SetConnectivityProbe(probe);
        Dialogs::SetSink([this](Dialogs::Kind, const QString& caption, const QString& text) {
            boxes << caption + ": " + text;
        });
        // The window then finds playlist.xml, radio.xml and the local WAV files in the temporary
        // program folder.
        ProgramFolder::SetOverride(programDir.path());
        // t*.wav end soon (1 s), l*.wav play on through a test (30 s).
        for (int i = 0; i < 3; ++i) {
            // At 16-bit mono, t*.wav is 22050 × 2 = 44100 bytes for its one second. The 30 s
            // l*.wav at 8000 Hz is 480000 bytes.
            DemoSite::WriteFile(siteDir.path(), QStringLiteral("t%1.wav").arg(i), ToneWav(1.0));
            DemoSite::WriteFile(siteDir.path(), QStringLiteral("l%1.wav").arg(i), ToneWav(30, 8000));
        }
        // Length and seeking need a local file: the audio layer knows neither for a network stream.
        DemoSite::WriteFile(programDir.path(), "long.wav", ToneWav(200, 8000));
        DemoSite::WriteFile(programDir.path(), "short.wav", ToneWav(0.6));
        site = std::make_unique<DemoSite>(siteDir.path());
        ASSERT_TRUE(site->IsRunning()) << site->Error().toStdString();
    }

    void TearDown() override
    {
        // The window goes first, while the program folder, probe and dialog sink it was built with
        // are still in place. The global defaults are restored after it.
        w.reset();
        ProgramFolder::SetOverride(QString());
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
    }

    QString Url(const QString& name) const { return site->Url("/" + name); }
    QString Local(const QString& name) const { return programDir.filePath(name); }

    // `n` tracks; track i plays "l<i mod 3>.wav" unless `srcs` names its source.
    QList<Track> Tracks(int n, QStringList srcs = {}) const
    {
        // Track i gets its own title, artist and link. Only its source cycles through the three
        // served files: i = 4 plays l1.wav.
        QList<Track> t;
        for (int i = 0; i < n; ++i)
            t.append({i < srcs.size() ? srcs[i] : Url(QStringLiteral("l%1.wav").arg(i % 3)),
                      QStringLiteral("Track %1").arg(i), QStringLiteral("Artist %1").arg(i),
                      QStringLiteral("http://label.example/track/%1").arg(i)});
        return t;
    }

    // Both list files are written before the window is built, since it reads them while it starts.
    // A window without a player prints the collected message boxes.
    void Open(const QList<Track>& tracks, const QStringList& stations = {})
    {
        ASSERT_TRUE(DemoSite::WriteFile(programDir.path(), "playlist.xml", PlaylistXml(tracks)));
        ASSERT_TRUE(DemoSite::WriteFile(programDir.path(), "radio.xml", RadioXml(stations)));
        w = std::make_unique<TfMain>(InstallSettings{});
        ASSERT_TRUE(WaitListsRead(w));
        ASSERT_NE(w->Player(), nullptr) << boxes.join("\n").toStdString();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    QString Playing() const { return w->Player()->filename(); }
    int Marked() const { return Ui(w).lvPlayListModel->MarkedRow(); }
    // The name alone does not prove that the source started, so status 1 (playing) is required as
    // well.
    bool WaitPlaying(const QString& url, int ms = 3000)
    {
        return TestEnv::WaitFor([&] { return Playing() == url && w->Player()->Status() == 1; }, ms);
    }
};

}  // namespace

// Next, previous and the end of a track over lists of 1, 2 and many rows (and an empty one).
TEST_F(PlaybackFixture, RowChoicesOfNextPreviousAndEnd)
{
    Open(Tracks(5));
    struct Case
    {
        const char* what;
        int current;
        bool loop;
        void (TfMain::*action)();
        int wantRow;       // -1: nothing new starts
        bool wantPlaying;  // the player plays afterwards
    };
    auto next = &TfMain::bNextClick;
    auto previous = &TfMain::bPreviousClick;
    const Case cases[] = {
        {"next in the middle", 1, false, next, 2, true},
        {"next at the last row, loop off: keeps playing", 4, false, next, -1, true},
        {"next at the last row, loop on: row 0", 4, true, next, 0, true},
        {"previous in the middle", 3, false, previous, 2, true},
        {"previous at row 0, loop off: nothing", 0, false, previous, -1, true},
        {"previous at row 0, loop on: last row", 0, true, previous, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ui(w).bLoop->setChecked(c.loop);
        // PlayRow starts the row directly, and the wait makes sure the row really plays before the
        // button is pressed.
        w->Session()->PlayRow(TPlaybackSession::List::Tracks, c.current);
        ASSERT_TRUE(WaitPlaying(w->Session()->PlayList().Column(TPlayList::ttSrc)[c.current]));
        (w.get()->*c.action)();
        // A wantRow of -1 means the row stays current. In "next at the last row, loop off" row 4
        // stays current, marked and playing.
        const int want = c.wantRow < 0 ? c.current : c.wantRow;
        EXPECT_EQ(w->Session()->CurrentTrack(), want);
        EXPECT_EQ(Marked(), want);
        EXPECT_EQ(Playing(), w->Session()->PlayList().Column(TPlayList::ttSrc)[want]);
        // Both the current row and the status line follow the row that was chosen, shown as
        // "Artist n - Track n".
        EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Artist %1 - Track %1").arg(want));
        // A network source opens asynchronously.
        EXPECT_EQ(TestEnv::WaitFor([&] { return w->Player()->Status() == 1; }, 3000), c.wantPlaying);
    }
    w->bStopClick();
    Ui(w).bLoop->setChecked(false);
}

// The program's own start opens the sound device once the window has been drawn. What the
// listener asked for meanwhile is kept, the newest request winning, and plays then with the
// volume the bar shows; a Stop in between leaves nothing to play.
TEST_F(PlaybackFixture, SoundOpensAfterTheFirstPaintWithTheNewestRequest)
{
    struct Case
    {
        const char* what;
        QList<int> rows;  // rows asked for before the window is drawn, in order
        bool stopAfter;   // Stop pressed after them
        QString want;     // what plays once the sound is open ("" nothing)
        bool drawn;       // the window is shown (else it stays hidden, as in the tray)
    };
    const Case cases[] = {
        {"the newest of two rows plays", {0, 2}, false, Url("l2.wav"), true},
        {"a Stop drops the request", {1}, true, QString(), true},
        {"a window that is not drawn still gets its sound", {1}, false, Url("l1.wav"), false},
    };
    ASSERT_TRUE(DemoSite::WriteFile(programDir.path(), "playlist.xml", PlaylistXml(Tracks(3))));
    ASSERT_TRUE(DemoSite::WriteFile(programDir.path(), "radio.xml", RadioXml({})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deferral is switched on only while the window is built. The window keeps its sound
        // closed until the first paint, and later windows are unaffected.
        DeferUntilFirstPaint(true);
        w = std::make_unique<TfMain>(InstallSettings{});
        DeferUntilFirstPaint(false);
        ASSERT_TRUE(WaitListsRead(w));
        EXPECT_EQ(w->Player(), nullptr);  // not drawn yet
        // The volume is set before any player exists. The player that opens later must take it
        // from the bar.
        Ui(w).tbVolume->setValue(5);
        for (int row : c.rows)
            w->Session()->PlayRow(TPlaybackSession::List::Tracks, row);
        if (c.stopAfter)
            w->bStopClick();
        if (c.drawn)
            w->show();
        // The player's appearance shows that the sound has opened. A hidden window gets it too,
        // within the 5 s.
        ASSERT_TRUE(TestEnv::WaitFor([&] { return w->Player() != nullptr; }, 5000)) << boxes.join("\n").toStdString();
        EXPECT_EQ(int(w->Player()->Volume()), 5 * PlaybackLogic::BarStep);
        if (c.want.isEmpty())
            EXPECT_EQ(Playing(), QString());
        else
            EXPECT_TRUE(WaitPlaying(c.want));
        // Each case builds its own window on the same list files.
        w.reset();
    }
}

TEST_F(PlaybackFixture, OneRowListAndEmptyList)
{
    Open(Tracks(1));
    w->bNextClick();  // nothing playing, the only row: no loop, nothing happens
    EXPECT_EQ(w->Player()->Status(), -1);
    Ui(w).bLoop->setChecked(true);
    w->bNextClick();  // with loop the row plays again
    EXPECT_TRUE(WaitPlaying(Url("l0.wav")));
    w->bStopClick();
    Ui(w).bRandom->setChecked(true);
    w->bPreviousClick();  // random over one row: row 0
    EXPECT_TRUE(WaitPlaying(Url("l0.wav")));
    w->bStopClick();
    w.reset();

    Open({});
    // With an empty list no button starts anything, and the current track stays at 0.
    for (auto action : {&TfMain::bNextClick, &TfMain::bPreviousClick, &TfMain::bPlayClick}) {
        (w.get()->*action)();
        EXPECT_EQ(w->Player()->Status(), -1);
        EXPECT_EQ(w->Session()->CurrentTrack(), 0);
    }
    // An end event with no rows starts nothing either.
    w->Session()->OnPlayerEvent(IPlayer::Event::EndPlay);
    EXPECT_EQ(w->Player()->Status(), -1);
}

TEST_F(PlaybackFixture, RandomOrderReachesTheLastRow)
{
    Open(Tracks(3));
    Ui(w).bRandom->setChecked(true);
    QSet<int> rows;
    // Stops early once all three rows have been drawn. Forty clicks make missing any of them very
    // unlikely.
    for (int i = 0; i < 40 && rows.size() < 3; ++i) {
        w->bNextClick();
        rows.insert(w->Session()->CurrentTrack());
        // The marked row follows every random choice.
        EXPECT_EQ(Marked(), w->Session()->CurrentTrack());
    }
    EXPECT_TRUE(rows.contains(2)) << "the last row is drawn too";
    EXPECT_EQ(rows.size(), 3);
    w->bStopClick();
}

TEST_F(PlaybackFixture, ListPlaysThroughToTheEndWithLoopOff)
{
    // Served tracks, with a local last one whose length the player knows.
    Open(Tracks(3, {Url("t0.wav"), Url("t1.wav"), Local("short.wav")}));
    w->bPlayClick();
    ASSERT_EQ(Playing(), Url("t0.wav"));
    // Rows 0 and 1 are one-second served tracks, so row 2 becomes current within a few seconds.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->Session()->CurrentTrack() == 2; }, 8000));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->Player()->Status() == -1; }, 4000));
    // The spy is made after the stop, so a count above zero proves that the position timer still
    // ticks once the list has ended.
    QSignalSpy tick(Ui(w).tmrPlaying, &QTimer::timeout);  // one more tick of the position display
    ASSERT_TRUE(TestEnv::WaitFor([&] { return tick.count() > 0; }, 10000));
    // Stopped without resetting the display: the length stays, the position shows 0.
    EXPECT_EQ(Ui(w).Label2->text(), QStringLiteral("00:01"));
    EXPECT_EQ(Ui(w).Label1->text(), QStringLiteral("00:00"));
    EXPECT_TRUE(Ui(w).tmrPlaying->isActive());
    EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Artist 2 - Track 2"));
    EXPECT_EQ(Marked(), 2);
    EXPECT_EQ(w->Session()->CurrentTrack(), 2);
}

TEST_F(PlaybackFixture, ListStartsAgainAfterTheLastTrackWithLoopOn)
{
    Open(Tracks(3, {Url("t0.wav"), Url("t1.wav"), Url("t2.wav")}));
    Ui(w).bLoop->setChecked(true);
    // Row 2 is the last, and its one-second track ends soon. With loop on, the end leads to row 0.
    w->Session()->PlayRow(TPlaybackSession::List::Tracks, 2);
    ASSERT_EQ(Playing(), Url("t2.wav"));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->Session()->CurrentTrack() == 0; }, 4000));
    EXPECT_EQ(Marked(), 0);
    EXPECT_EQ(Playing(), Url("t0.wav"));
    w->bStopClick();
}

TEST_F(PlaybackFixture, TrackThatFailsToOpenIsSkipped30msLater)
{
    Open(Tracks(3, {Url("l0.wav"), Url("missing.wav"), Url("l2.wav")}));
    QElapsedTimer t;
    t.start();
    w->bNextClick();  // row 1 fails to open (reported when its open ends)
    EXPECT_EQ(w->Session()->CurrentTrack(), 1);
    // The state is polled, and the 30 ms skip can be over before a poll sees Skipping. Reaching
    // row 2 counts as well.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return w->Session()->CurrentState() == TPlaybackSession::State::Skipping
                                              || w->Session()->CurrentTrack() == 2; }, 3000));
    ASSERT_TRUE(WaitPlaying(Url("l2.wav")));
    // Row 2 cannot start before the 30 ms skip delay has passed since the click.
    EXPECT_GE(t.elapsed(), 30);
    EXPECT_EQ(w->Session()->CurrentTrack(), 2);
    EXPECT_EQ(w->Session()->CurrentState(), TPlaybackSession::State::Playing);
    w->bStopClick();
}

TEST_F(PlaybackFixture, StreamErrorOnTheLastRowGoesToTheFirstAndKeepsLoopUp)
{
    Open(Tracks(3, {Url("l0.wav"), Url("l1.wav"), Url("missing.wav")}));
    // Row 2 fails, so the skip goes to row 0 as if loop were on, while the loop button stays
    // unchecked.
    w->Session()->PlayRow(TPlaybackSession::List::Tracks, 2);
    ASSERT_TRUE(WaitPlaying(Url("l0.wav")));
    EXPECT_EQ(w->Session()->CurrentTrack(), 0);
    EXPECT_FALSE(Ui(w).bLoop->isChecked());
    w->bStopClick();
}

TEST_F(PlaybackFixture, MouseReleaseOnTheSeekBarJumpsAndSeeks)
{
    Open(Tracks(1, {Local("long.wav")}));
    w->bPlayClick();
    ASSERT_TRUE(WaitPlaying(Local("long.wav")));
    // long.wav is 200 s long, so the bar's maximum is its length in seconds.
    EXPECT_EQ(Ui(w).ScrollBar1->maximum(), 200);
    // With a maximum of 300 and a width of 238, a release at x = 119 gives 119 × 300 / 238 = 150,
    // the value checked below. The width is asserted because the arithmetic depends on it.
    Ui(w).ScrollBar1->setMaximum(300);
    ASSERT_EQ(Ui(w).ScrollBar1->width(), 238);
    QTest::mouseRelease(Ui(w).ScrollBar1, Qt::LeftButton, {}, QPoint(119, 10));
    EXPECT_EQ(Ui(w).ScrollBar1->value(), 150);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return std::abs(w->Player()->SecondsPosition() - 150) < 1.0; }, 2000))
        << w->Player()->SecondsPosition();
    w->bStopClick();
}

TEST_F(PlaybackFixture, PositionDisplayNeverSeeks)
{
    Open(Tracks(1, {Local("long.wav")}));
    w->bPlayClick();
    ASSERT_TRUE(WaitPlaying(Local("long.wav")));
    // The player sits at 42.7 s, and one timer tick updates the display from it.
    w->Player()->SetSecondsPosition(42.7);
    w->tmrPlayingTimer();
    // The bar keeps whole seconds (42), while the label shows 00:43.
    EXPECT_EQ(Ui(w).ScrollBar1->value(), 42);
    EXPECT_EQ(Ui(w).Label1->text(), QStringLiteral("00:43"));
    // Setting the bar from the timer must not seek. Otherwise the player would be pulled back to
    // 42 s.
    EXPECT_GE(w->Player()->SecondsPosition(), 42.6);  // not pulled back to 42
    Ui(w).ScrollBar1->setValue(100);              // any other change seeks
    EXPECT_TRUE(TestEnv::WaitFor([&] { return std::abs(w->Player()->SecondsPosition() - 100) < 1.0; }, 2000))
        << w->Player()->SecondsPosition();
    w->bStopClick();
    // After a stop, the bar and both time labels are reset, and the labels then show hours as
    // well.
    EXPECT_EQ(Ui(w).ScrollBar1->value(), 0);
    EXPECT_EQ(Ui(w).Label1->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(Ui(w).Label2->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(Ui(w).panel2->Caption(), QStringLiteral("Выберите трек"));
    EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Есть соединение с Интернетом"));
}

TEST_F(PlaybackFixture, VolumeAndBalanceBarsStepByTen)
{
    Open(Tracks(1));
    // Each step of a bar is ten units of the player: 3 gives 30, and -4 and 10 give -40 and 100
    // for the balance.
    Ui(w).tbVolume->setValue(3);
    EXPECT_EQ(w->Player()->Volume(), 30);
    Ui(w).TrackBar2->setValue(-4);
    EXPECT_EQ(w->Player()->Balance(), -40);
    Ui(w).TrackBar2->setValue(10);
    EXPECT_EQ(w->Player()->Balance(), 100);
}

TEST_F(PlaybackFixture, PauseTwiceResumesAndPauseWithNothingOpenDoesNothing)
{
    Open(Tracks(1, {Local("long.wav")}));
    // With nothing open, Pause changes neither the player, the caption nor the position timer.
    w->bPauseClick();  // nothing open
    EXPECT_EQ(w->Player()->Status(), -1);
    EXPECT_EQ(Ui(w).panel2->Caption(), QStringLiteral("Выберите трек"));
    EXPECT_FALSE(Ui(w).tmrPlaying->isActive());

    w->bPlayClick();
    ASSERT_TRUE(WaitPlaying(Local("long.wav")));
    EXPECT_TRUE(Ui(w).tmrPlaying->isActive());
    EXPECT_TRUE(w->Spectrum()->Timer->isActive());
    // Pause sets status 2 and stops the position timer. The second press below resumes at status 1
    // and starts the timer again.
    w->bPauseClick();
    EXPECT_EQ(w->Player()->Status(), 2);
    EXPECT_EQ(Ui(w).panel2->Caption(), QStringLiteral("Pause"));
    EXPECT_FALSE(Ui(w).tmrPlaying->isActive());
    w->bPauseClick();
    EXPECT_EQ(w->Player()->Status(), 1);
    EXPECT_TRUE(Ui(w).tmrPlaying->isActive());  // BassPlay started the display again
    EXPECT_TRUE(w->Spectrum()->Timer->isActive());
    w->bStopClick();
    // Stop also halts the spectrum timer, which play and resume had started.
    EXPECT_FALSE(w->Spectrum()->Timer->isActive());
}

TEST_F(PlaybackFixture, PlayingOfflineOnlyChangesTheStatusLine)
{
    Open(Tracks(2));
    // The check that Play makes finds no connection, so nothing opens and only the status line
    // changes.
    probe->online = false;
    w->bPlayClick();
    EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Отсутствует соединение с Интернетом"));
    EXPECT_EQ(w->Player()->Status(), -1);
    EXPECT_TRUE(Playing().isEmpty());
    w->bNextClick();
    EXPECT_EQ(w->Player()->Status(), -1);
    w->bStopClick();
    EXPECT_EQ(Ui(w).panel2->Caption(), QStringLiteral("₪"));
}

TEST_F(PlaybackFixture, DoubleClickPlaysTheSelectedRowOnly)
{
    Open(Tracks(3));
    // With no row selected, a double-click has no row to play.
    Ui(w).lvPlayList->ClearSelection();
    w->lvPlayListDblClick();  // below the last row: nothing selected
    EXPECT_EQ(w->Player()->Status(), -1);
    Ui(w).lvPlayList->setCurrentIndex(Ui(w).lvPlayListModel->index(1, 0));
    w->lvPlayListDblClick();
    EXPECT_EQ(w->Session()->CurrentTrack(), 1);
    EXPECT_EQ(Marked(), 1);
    EXPECT_TRUE(WaitPlaying(Url("l1.wav")));
    w->bStopClick();
}

TEST_F(PlaybackFixture, NextFarDownScrollsTheRowTwentyPixelsBelowTheTop)
{
    Open(Tracks(200));
    // Row 150 of 200 is selected, far below the rows in view when the list opens.
    w->Session()->SelectRow(TPlaybackSession::List::Tracks, 150);
    w->bNextClick();
    EXPECT_EQ(w->Session()->CurrentTrack(), 151);
    const int header = Ui(w).lvPlayList->header()->height();
    // The row that comes into view lies 20 px below the top once the header's height is added: the
    // margin that ScrollDeltaForRow keeps.
    EXPECT_EQ(header + Ui(w).lvPlayList->RowTop(151), 20);
    // A row already in view does not move the list.
    const int top = Ui(w).lvPlayList->RowTop(152);
    w->bNextClick();
    EXPECT_EQ(Ui(w).lvPlayList->RowTop(152), top);
    w->bStopClick();
}

TEST_F(PlaybackFixture, InfoColumnOpensOnlyWebLinksOnALeftRelease)
{
    QList<Track> tracks = Tracks(3);
    tracks[1].link = QStringLiteral("file:///etc/passwd");
    tracks[2].link = QStringLiteral("javascript:alert(1)");
    Open(tracks);
    LinkCatcher catcher;
    // Handlers for all three schemes catch any link the window might open. A file: or javascript:
    // link that got through would be counted, rather than handed to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("javascript"), &catcher, "open");
    QHeaderView* h = Ui(w).lvPlayList->header();
    // `info` is the middle of the last column, and `elsewhere` is the middle of the first.
    const int info = h->sectionPosition(h->count() - 1) + h->sectionSize(h->count() - 1) / 2;
    const int elsewhere = h->sectionSize(0) / 2;
    QWidget* vp = Ui(w).lvPlayList->viewport();
    auto rowY = [&](int row) { return Ui(w).lvPlayList->visualRect(Ui(w).lvPlayListModel->index(row, 0)).center().y(); };

    // A left click on the info column of row 0 opens its http link, the only link opened in this
    // test.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(info, rowY(0)));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("http://label.example/track/0"));
    QTest::mouseMove(vp, QPoint(info, rowY(0)));
    EXPECT_EQ(vp->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(vp, QPoint(elsewhere, rowY(0)));
    EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);

    // Another column, the right button, a file: link, a javascript: link, and radio mode: none of
    // these five clicks opens anything.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(elsewhere, rowY(0)));  // another column
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(info, rowY(0)));      // another button
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(info, rowY(1)));       // file: link
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(info, rowY(2)));       // javascript: link
    w->Session()->SetRadioMode(true);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(info, rowY(0)));       // radio mode
    EXPECT_EQ(catcher.opened.size(), 1);
    w->Session()->SetRadioMode(false);
    // The handlers are process-wide and the catcher is destroyed with this scope, so they are
    // removed before it goes.
    for (const char* scheme : {"http", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(PlaybackFixture, StationsPlayWithTitleAndGenreInRadioMode)
{
    Open(Tracks(1), {Url("t0.wav"), Url("l1.wav")});
    w->Session()->SetRadioMode(true);
    // Station 0 plays t0.wav, which ends after one second. That end leads to the reconnect checked
    // below.
    w->Session()->PlayRow(TPlaybackSession::List::Stations, 0);
    EXPECT_EQ(Playing(), Url("t0.wav"));
    EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Station 0 (Jazz)"));
    // A station that ends in radio mode is connected again, on the same row.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->Session()->CurrentState() == TPlaybackSession::State::Reconnecting; }, 5000));
    EXPECT_EQ(Ui(w).lbTrack->text(), SessionTexts::ReconnectText(1, 3));
    // The reconnect opens the same source again on row 0, and the title of the station comes back.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->Session()->CurrentState() == TPlaybackSession::State::Playing; }, 5000));
    EXPECT_EQ(Playing(), Url("t0.wav"));
    EXPECT_EQ(w->Session()->CurrentStream(), 0);
    EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Station 0 (Jazz)"));
    w->bNextClick();
    EXPECT_EQ(w->Session()->CurrentStream(), 1);
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->MarkedRow(), 1);
    EXPECT_TRUE(WaitPlaying(Url("l1.wav")));
    EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Station 1 (Jazz)"));
    w->bNextClick();  // last station, loop off: nothing
    EXPECT_EQ(w->Session()->CurrentStream(), 1);
    EXPECT_EQ(w->Player()->Status(), 1);
    // Previous from station 1 goes back to station 0, and both the current row and the marked row
    // move with it.
    w->bPreviousClick();
    EXPECT_EQ(w->Session()->CurrentStream(), 0);
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->MarkedRow(), 0);
    EXPECT_EQ(Playing(), Url("t0.wav"));
    w->bStopClick();
}

TEST_F(PlaybackFixture, SpectrumTakesTheMainWindowSettings)
{
    Open(Tracks(1));
    ASSERT_NE(w->Spectrum(), nullptr);
    EXPECT_EQ(w->Spectrum()->bassObj, w->Player());
    EXPECT_EQ(w->Spectrum()->Timer->interval(), 30);
    EXPECT_EQ(w->Spectrum()->LineWidth, 5);
    EXPECT_EQ(w->Spectrum()->mnogMatrix, 0.7f);
    EXPECT_EQ(w->Spectrum()->mnog, 0.9f);
    EXPECT_EQ(w->Spectrum()->LineFall, 3.5f);
    EXPECT_EQ(w->Spectrum()->Width(), Ui(w).panel2->width());
    // The lines are 5 px wide, with one extra line: a panel 300 px wide would get 61 of them.
    EXPECT_EQ(w->Spectrum()->LineCount, Ui(w).panel2->width() / 5 + 1);
    // The spectrum is idle until something plays.
    EXPECT_FALSE(w->Spectrum()->Timer->isActive());
}

#include "Playback_test.moc"

// Seeking while paused moves the position at once, shows it, and leaves the track paused; play
// then goes on from there.
TEST_F(PlaybackFixture, SeekWhilePausedStaysPausedAndResumesThere)
{
    Open(Tracks(1, {Local("long.wav")}));
    w->bPlayClick();
    ASSERT_TRUE(WaitPlaying(Local("long.wav")));
    w->bPauseClick();
    ASSERT_EQ(w->Player()->Status(), 2);
    // A change of the bar's value seeks even while paused.
    Ui(w).ScrollBar1->setValue(120);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return std::abs(w->Player()->SecondsPosition() - 120) < 1.0; }, 2000))
        << w->Player()->SecondsPosition();
    EXPECT_EQ(w->Player()->Status(), 2);
    // The label shows the new position at once, without waiting for the timer, which stays stopped
    // during the pause.
    EXPECT_EQ(Ui(w).Label1->text(), QStringLiteral("02:00"));
    EXPECT_EQ(Ui(w).panel2->Caption(), QStringLiteral("Pause"));
    EXPECT_FALSE(Ui(w).tmrPlaying->isActive());
    // 1.2 s with nothing playing must leave the position within a second of 120.
    QTest::qWait(1200);  // paused: nothing moves
    EXPECT_LT(std::abs(w->Player()->SecondsPosition() - 120), 1.0);
    w->bPauseClick();  // resumes
    ASSERT_EQ(w->Player()->Status(), 1);
    // After the resume, play goes on from 120 s and not from the start. Below 125 s within the
    // wait shows that it did not jump ahead.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return w->Player()->SecondsPosition() > 120.5; }, 5000)) << w->Player()->SecondsPosition();
    EXPECT_LT(w->Player()->SecondsPosition(), 125);
    EXPECT_TRUE(Ui(w).tmrPlaying->isActive());
    w->bStopClick();
}
