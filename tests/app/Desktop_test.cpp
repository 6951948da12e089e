// The main window from the keyboard and from the desktop: the focus chain, the shortcut table,
// the locked controls, the bars' value tooltips and the balance's centre, the cut-off cells, the
// "station — song" tooltips, the media-player interface driven by playerctl and the
// notifications, all over the real player (SDL's silent output) and the demo site.
#include "MainWindowUi.h"
#include "app/TDesktopBridge.h"
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/TMainDesktop.h"
#include "app/TTitleBar.h"
#include "app/TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/TPlayList.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "support/DemoSite.h"
#include "support/NotifyRecorder.h"
#include "support/Require.h"
#include "support/SessionBus.h"
#include "support/TestEnv.h"
#include "support/Wav.h"
#include "windows/Dialogs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A connectivity probe whose answer is a plain field. It starts online, so the window fetches its
// documents from the demo site.
struct FixedProbe : IConnectivityProbe {
    bool online = true;
    bool IsOnline() override { return online; }
};

// 16-bit mono PCM WAV of a quiet tone.
QByteArray ToneWav(double seconds, int rate = 8000)
{
    // A 440 Hz tone, one channel, amplitude 3000, at the given sample rate.
    return Wav::Tone(440, seconds, rate, 1, 3000);
}

class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The station audio is made once for the whole suite and copied into each test's site
        // folder in SetUp.
        media = new QTemporaryDir;
        made = DemoSite::MakeAudio(media->filePath("station.mp3"), 4.0, "sine=frequency=330");
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override
    {
        // Every test stops here, with the reason, when the audio could not be made.
        ASSERT_TRUE(made) << "the ffmpeg tool could not make the test audio";
        // Points the program folder at this test's temporary directory, where the local track and
        // the list documents are written below.
        ProgramFolder::SetOverride(folder.path());
        SetConnectivityProbe(probe);
        // Message boxes are collected as texts instead of being shown, so that Open can print them
        // when no player comes up.
        Dialogs::SetSink([this](Dialogs::Kind, const QString&, const QString& text) { boxes << text; });
        // Three 60 s tones, t0.wav to t2.wav, served by the demo site.
        for (int i = 0; i < 3; ++i)
            DemoSite::WriteFile(siteDir.path(), QStringLiteral("t%1.wav").arg(i), ToneWav(60));
        QFile::copy(media->filePath("station.mp3"), siteDir.filePath("station.mp3"));
        IcyStationDef fm;
        fm.name = "Test FM";
        fm.audio = QStringLiteral("station.mp3");
        fm.intervalSec = 1.5;
        // The radio test waits for at least three song announcements from this station, so it
        // gives the station several titles.
        fm.titles = {"Первая песня", "Вторая песня", "Третья песня"};
        DemoSite::WriteStation(siteDir.path(), QStringLiteral("/fm"), fm);
        site = std::make_unique<DemoSite>(siteDir.path());
        ASSERT_TRUE(site->IsRunning()) << site->Error().toStdString();
        // Track 1 is a local file: only a file has a length to seek in.
        DemoSite::WriteFile(folder.path(), "long.wav", ToneWav(200));
        QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist>\n";
        const QString srcs[] = {site->Url("/t0.wav"), folder.filePath("long.wav"), site->Url("/t2.wav")};
        // Rows 0 and 2 come from the site and row 1 is the local 200 s file. The first arg fills
        // %1 and %2 and the second fills %3. For i = 1 that gives the name "Трек 1", the artist
        // "Артист 1" and the link ending in /1. Row 0's name is long so that it is cut off in its
        // column.
        for (int i = 0; i < 3; ++i)
            list += QStringLiteral("<item><song src=\"%1\" track=\"%2\" duration=\"1:00\"/><info artist=\"Артист %3\" "
                                   "album=\"Альбом\"/><itunes link=\"http://label.example/%3\"/></item>\n")
                        .arg(srcs[i].toHtmlEscaped(),
                             i == 0 ? QStringLiteral("Очень длинное название первого трека, которое не помещается")
                                    : QStringLiteral("Трек %1").arg(i))
                        .arg(i)
                        .toUtf8();
        DemoSite::WriteFile(folder.path(), "playlist.xml", list + "</playlist>\n");
        QByteArray radio = "<radio>";
        // 24 stations, one per hour, all on the same /fm stream and told apart by ?h=. Station h
        // is named "Станция h"; the radio test relies on this by expecting "Станция" plus
        // Stream().
        for (int h = 0; h < 24; ++h)
            radio += "<track url=\"" + site->Url("/fm").toUtf8() + "?h=" + QByteArray::number(h) + "\" title=\"Станция "
                + QByteArray::number(h) + "\" genre=\"Джаз\" hour=\"" + QByteArray::number(h) + "\"/>";
        DemoSite::WriteFile(folder.path(), "radio.xml", radio + "</radio>");
        // An empty advertising list.
        DemoSite::WriteFile(folder.path(), "ads.xml", "<ads/>");
    }

    void TearDown() override
    {
        // The window is destroyed first, while the folder override, probe and dialog sink it may
        // still use are in place.
        w.reset();
        ProgramFolder::SetOverride({});
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
    }

    // Builds the main window against the demo site and waits until its lists are read. It requires
    // a player, printing any collected messages if there is none. It then shows and activates the
    // window, since key clicks need an active window.
    void Open()
    {
        InstallSettings s;
        s.SiteUrl = site->BaseUrl();
        w = std::make_unique<TfMain>(s);
        ASSERT_TRUE(WaitListsRead(w));
        ASSERT_NE(w->Player(), nullptr) << boxes.join('\n').toStdString();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The program's start-up gives the window its desktop part; so does the test.
        desktop = new TMainDesktop(*w, false);
    }

    // The window's playback state.
    int Track() const { return w->Session()->CurrentTrack(); }
    int Stream() const { return w->Session()->CurrentStream(); }
    bool Radio() const { return w->Session()->RadioMode(); }
    QString TrackSource(int row) const { return w->Session()->PlayList().Column(TPlayList::ttSrc).value(row); }
    // Status values as the steps below use them: 1 playing, 2 paused, -1 stopped.
    bool WaitStatus(int status, int ms = 5000)
    {
        return TestEnv::WaitFor([&] { return w->Player()->Status() == status; }, ms);
    }
    bool WaitPlayingRow(int row, int ms = 5000)
    {
        // The player's file must also be that row's source, so a status left over from the
        // previous track cannot satisfy the wait.
        return TestEnv::WaitFor([&] { return w->Player()->Status() == 1 && Track() == row
                                             && w->Player()->filename() == TrackSource(row); }, ms);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Keys go where a user's would: to the focused widget, or to the window when nothing has
        // focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    void Focus(QWidget* widget)
    {
        widget->setFocus(Qt::TabFocusReason);
        // The focus may arrive after the call returns, so this waits up to 2 s for it.
        ASSERT_TRUE(TestEnv::WaitFor([&] { return widget->hasFocus(); }, 2000));
    }

    static QTemporaryDir* media;
    static bool made;
    QTemporaryDir folder, siteDir;
    std::shared_ptr<FixedProbe> probe = std::make_shared<FixedProbe>();
    std::unique_ptr<DemoSite> site;
    std::unique_ptr<TfMain> w;
    TMainDesktop* desktop = nullptr;
    QStringList boxes;
};
QTemporaryDir* Desktop::media = nullptr;
bool Desktop::made = false;

}  // namespace

TEST_F(Desktop, TabVisitsEveryControlInOrderAndEachHasAName)
{
    Open();
    QList<QWidget*> expected;
    // The expected order is the desktop's focus chain, less the controls that are hidden or
    // disabled at the moment.
    for (QWidget* c : desktop->FocusChain())
        if (c->isVisibleTo(w.get()) && c->isEnabled())
            expected << c;
    // The title bar, the section buttons, the player panel from top to bottom, the list.
    ASSERT_GE(expected.size(), 5 + 8 + 12 + 1);
    expected.first()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    // One Tab per expected control, recording the focus before each press. The recorded list
    // therefore matches the chain only if every Tab lands on the next control in order.
    for (int i = 0; i < expected.size(); ++i) {
        visited << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
    for (QWidget* c : expected) {
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
        EXPECT_TRUE(c->focusPolicy() & Qt::TabFocus) << c->objectName().toStdString();
    }
    // Radio mode shows the banner instead of the section buttons and the station list: both
    // take their places in the chain.
    Key(Qt::Key_R);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Radio(); }, 3000));
    // Clicking the fold button is needed before the radio list can take the focus.
    Ui(w).bHidePlaylist->click();  // the station list is folded away with radio mode: show it
    Ui(w).imgBanner->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), Ui(w).imgBanner);
    Ui(w).ScrollBar1->setFocus(Qt::TabFocusReason);
    // Tab from the seek bar must lead to the station list that radio mode shows.
    QTest::keyClick(Ui(w).ScrollBar1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Ui(w).lvRadioPlaylist);
}

TEST_F(Desktop, ShortcutTableDrivesTheSameOperationsAsTheButtons)
{
    Open();
    Focus(Ui(w).lvPlayList);
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<bool()> done;
    };
    // The steps share state and run in order, each starting from where the last left it. Ctrl+Down
    // takes the volume from 10 to 9, which the player shows as 90, and Ctrl+Up brings it back to
    // 100. After S stops, media Play starts again and a second media Play pauses.
    const std::vector<Step> steps = {
        {"Space plays", Qt::Key_Space, {}, [&] { return w->Player()->Status() == 1 && w->Player()->filename() == TrackSource(0); }},
        {"Space pauses", Qt::Key_Space, {}, [&] { return w->Player()->Status() == 2; }},
        {"Space resumes", Qt::Key_Space, {}, [&] { return w->Player()->Status() == 1; }},
        {"Ctrl+Right: next", Qt::Key_Right, Qt::ControlModifier, [&] { return Track() == 1 && w->Player()->Status() == 1; }},
        {"Ctrl+Left: previous", Qt::Key_Left, Qt::ControlModifier, [&] { return Track() == 0 && w->Player()->Status() == 1; }},
        {"Ctrl+Down: quieter", Qt::Key_Down, Qt::ControlModifier, [&] { return Ui(w).tbVolume->value() == 9 && w->Player()->Volume() == 90; }},
        {"Ctrl+Up: louder", Qt::Key_Up, Qt::ControlModifier, [&] { return Ui(w).tbVolume->value() == 10 && w->Player()->Volume() == 100; }},
        {"L: loop", Qt::Key_L, {}, [&] { return Ui(w).bLoop->isChecked(); }},
        {"L again", Qt::Key_L, {}, [&] { return !Ui(w).bLoop->isChecked(); }},
        {"Z: random", Qt::Key_Z, {}, [&] { return Ui(w).bRandom->isChecked(); }},
        {"Z again", Qt::Key_Z, {}, [&] { return !Ui(w).bRandom->isChecked(); }},
        {"S stops", Qt::Key_S, {}, [&] { return w->Player()->Status() == -1; }},
        {"media Play", Qt::Key_MediaPlay, {}, [&] { return w->Player()->Status() == 1; }},
        {"media Next", Qt::Key_MediaNext, {}, [&] { return Track() == 1 && w->Player()->Status() == 1; }},
        {"media Previous", Qt::Key_MediaPrevious, {}, [&] { return Track() == 0 && w->Player()->Status() == 1; }},
        {"media Play again pauses", Qt::Key_MediaPlay, {}, [&] { return w->Player()->Status() == 2; }},
        {"media Stop", Qt::Key_MediaStop, {}, [&] { return w->Player()->Status() == -1; }},
        {"R: radio on", Qt::Key_R, {}, [&] { return Radio() && w->Player()->Status() == 1; }},
        {"R: radio off", Qt::Key_R, {}, [&] { return !Radio() && w->Player()->Status() == -1; }},
    };
    for (const Step& s : steps) {
        // Each step gets up to 8 s to take effect.
        Key(s.key, s.mods);
        EXPECT_TRUE(TestEnv::WaitFor(s.done, 8000)) << s.what;
    }

    // F5 refreshes: the three documents are asked for again.
    const auto asked = [&] { return site->RequestLog().filter("/ovres/playlist.xml").size(); };
    const qsizetype before = asked();
    Key(Qt::Key_F5);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return asked() > before; }, 8000));

    // In the list: End, Home and the arrows move the selection, Enter plays it.
    Focus(Ui(w).lvPlayList);
    // With three rows, End selects row 2 and Home selects row 0.
    Key(Qt::Key_End);
    EXPECT_EQ(Ui(w).lvPlayList->SelectedRow(), 2);
    Key(Qt::Key_Home);
    EXPECT_EQ(Ui(w).lvPlayList->SelectedRow(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(Ui(w).lvPlayList->SelectedRow(), 1);
    Key(Qt::Key_Return);
    // Row 1 is the local 200 s file, which is needed for the seek checks below.
    ASSERT_TRUE(WaitPlayingRow(1));  // the local file: it has a length

    // Right/Left seek 5 s on the seek bar and on the player panel.
    Focus(Ui(w).ScrollBar1);
    const int at = Ui(w).ScrollBar1->value();
    Key(Qt::Key_Right);
    // Allows 0.5 s less than the 5 s step.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return w->Player()->SecondsPosition() >= at + 4.5; }, 3000)) << w->Player()->SecondsPosition();
    Focus(Ui(w).bPlay);
    const double before2 = w->Player()->SecondsPosition();
    // Left on the player panel must go back at least 3.5 s.
    Key(Qt::Key_Left);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return w->Player()->SecondsPosition() <= before2 - 3.5; }, 3000)) << w->Player()->SecondsPosition();

    // Space and Enter on a focused button press that button.
    Focus(Ui(w).bLoop);
    // A focused button takes Space itself: the loop toggles and playback is not paused.
    Key(Qt::Key_Space);
    EXPECT_TRUE(Ui(w).bLoop->isChecked());
    EXPECT_EQ(w->Player()->Status(), 1);  // not taken as play/pause
    Key(Qt::Key_Return);
    EXPECT_FALSE(Ui(w).bLoop->isChecked());
    Focus(Ui(w).bStop);
    Key(Qt::Key_Enter);
    EXPECT_TRUE(WaitStatus(-1));
}

TEST_F(Desktop, LockedControlsIgnoreKeysAndTheDesktop)
{
    Open();
    Focus(Ui(w).lvPlayList);
    Key(Qt::Key_Space);
    ASSERT_TRUE(WaitPlayingRow(0));
    // The controls are locked as during the jingle.
    w->LockControls();
    for (int key : {int(Qt::Key_Space), int(Qt::Key_S), int(Qt::Key_MediaNext), int(Qt::Key_L), int(Qt::Key_R)})
        Key(key);
    Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_Down, Qt::ControlModifier);
    // Waits 500 ms so that any action the keys had queued would have happened by now.
    TestEnv::WaitFor([] { return false; }, 500);
    EXPECT_EQ(w->Player()->Status(), 1);
    EXPECT_EQ(Track(), 0);
    EXPECT_EQ(Ui(w).tbVolume->value(), 10);
    EXPECT_FALSE(Ui(w).bLoop->isChecked());
    EXPECT_FALSE(Radio());
    // Unlocking restores the keys: S now stops.
    w->UnlockControls();
    Key(Qt::Key_S);
    EXPECT_TRUE(WaitStatus(-1));
}

TEST_F(Desktop, BarsSayTheirValueAndBalanceFindsTheCentre)
{
    Open();
    Focus(Ui(w).tbVolume);
    // Left lowers the volume bar one step, from 10 to 9, and its tooltip says the new value.
    Key(Qt::Key_Left);
    EXPECT_EQ(Ui(w).tbVolume->value(), 9);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Громкость 90 %"));

    Focus(Ui(w).TrackBar2);
    Key(Qt::Key_Right);
    // From the centre, one step to the right is kept and not pulled back to 0.
    EXPECT_EQ(Ui(w).TrackBar2->value(), 1);  // one step from the centre stays reachable by key
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Баланс: вправо 10 %"));
    Ui(w).TrackBar2->setValue(-4);
    // The player's balance is ten times the bar value: -4 gives -40.
    EXPECT_EQ(w->Player()->Balance(), -40);
    // A double click anywhere on the bar, here at x = 5, puts it back at the centre.
    QTest::mouseDClick(Ui(w).TrackBar2, Qt::LeftButton, {}, QPoint(5, Ui(w).TrackBar2->height() / 2));
    EXPECT_EQ(Ui(w).TrackBar2->value(), 0);
    EXPECT_EQ(w->Player()->Balance(), 0);

    // Dragging: a step off the middle comes back to the centre; farther out it stays.
    const QRect handle(Ui(w).TrackBar2->width() / 2 - 4, 0, 9, Ui(w).TrackBar2->height());
    const int y = Ui(w).TrackBar2->height() / 2;
    QTest::mousePress(Ui(w).TrackBar2, Qt::LeftButton, {}, QPoint(handle.center().x(), y));
    ASSERT_TRUE(Ui(w).TrackBar2->isSliderDown());
    // A move of 2 px off the middle is within one step, so the position snaps back to 0.
    QMouseEvent nearMove(QEvent::MouseMove, QPointF(handle.center().x() + 2, y), Ui(w).TrackBar2->mapToGlobal(QPointF(handle.center().x() + 2, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Ui(w).TrackBar2, &nearMove);
    EXPECT_EQ(Ui(w).TrackBar2->sliderPosition(), 0);
    // A move to 3 px from the right end is far from the centre; the position stays near that end,
    // at 8 or more.
    QMouseEvent farMove(QEvent::MouseMove, QPointF(Ui(w).TrackBar2->width() - 3, y), Ui(w).TrackBar2->mapToGlobal(QPointF(Ui(w).TrackBar2->width() - 3, y)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Ui(w).TrackBar2, &farMove);
    EXPECT_GE(Ui(w).TrackBar2->sliderPosition(), 8);
    QTest::mouseRelease(Ui(w).TrackBar2, Qt::LeftButton, {}, QPoint(Ui(w).TrackBar2->width() - 3, y));

    // The first track's name is cut off in its column: its cell tells the whole name.
    const QRect cell = Ui(w).lvPlayList->visualRect(Ui(w).lvPlayListModel->index(0, 0));
    // A tooltip event on the cut-off cell must show the track's full name.
    QHelpEvent help(QEvent::ToolTip, cell.center(), Ui(w).lvPlayList->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(Ui(w).lvPlayList->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Очень длинное название первого трека, которое не помещается"));

    // A control's hint lists its keys.
    QHelpEvent stopHelp(QEvent::ToolTip, QPoint(3, 3), Ui(w).bStop->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(Ui(w).bStop, &stopHelp);
    // The shown hint adds the key, while the control's own toolTip stays plain.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Стоп (S)"));
    EXPECT_EQ(Ui(w).bStop->toolTip(), QStringLiteral("Стоп"));
}

TEST_F(Desktop, StationAndSongInTheTooltipsAndOnTheDesktop)
{
    QString missing;
    // The test is skipped, naming the missing tools, when the session bus, playerctl or Python is
    // absent.
    ORV_REQUIRE_COMPONENT(missing.toStdString(), SessionBus::HaveTools({"dbus-daemon", "playerctl", "/usr/bin/python3"}, &missing));
    SessionBus bus;
    ASSERT_TRUE(bus.IsRunning()) << bus.Error().toStdString();
    // Records the notification calls made on the private bus; its calls are the bubbles checked
    // below.
    NotifyRecorder notices;
    ASSERT_TRUE(notices.Start(bus)) << notices.Error().toStdString();
    auto bubbles = [&] { return notices.Calls(); };
    Open();
    // Publishes the player on the private bus, and playerctl below addresses it as "orvanta".
    ASSERT_TRUE(desktop->Bridge()->Start(bus.Connect("player")));
    auto ctl = [&](const QStringList& args) {
        return QString::fromUtf8(bus.Run("playerctl", QStringList{"-p", "orvanta"} + args).out).trimmed();
    };
    EXPECT_EQ(ctl({"status"}), "Stopped");

    // The window in front: the first track plays, no bubble.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ctl({"play"});
    ASSERT_TRUE(WaitPlayingRow(0));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return ctl({"status"}) == "Playing"; }, 5000));
    EXPECT_EQ(ctl({"metadata", "--format", "{{artist}}|{{title}}|{{album}}|{{xesam:url}}"}),
              QStringLiteral("Артист 0|Очень длинное название первого трека, которое не помещается|Альбом|") + site->Url("/t0.wav"));
    ctl({"pause"});
    EXPECT_TRUE(WaitStatus(2));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return ctl({"status"}) == "Paused"; }, 5000));
    ctl({"play-pause"});
    EXPECT_TRUE(WaitStatus(1));
    // The desktop volume 0.5 appears as bar value 5 and player volume 50.
    ctl({"volume", "0.5"});
    EXPECT_TRUE(TestEnv::WaitFor([&] { return Ui(w).tbVolume->value() == 5 && w->Player()->Volume() == 50; }, 5000));
    EXPECT_EQ(ctl({"volume"}).toDouble(), 0.5);

    // The window goes to the tray: the next track is announced.
    w->hide();
    ctl({"next"});
    ASSERT_TRUE(WaitPlayingRow(1));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return bubbles().size() == 1; }, 8000));
    EXPECT_EQ(bubbles()[0]["summary"].toString(), QStringLiteral("Трек 1"));
    EXPECT_EQ(bubbles()[0]["body"].toString(), QStringLiteral("Артист 1 — Альбом"));
    // A file has a length: the desktop seeks in it.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return ctl({"metadata", "mpris:length"}) == "200000000"; }, 5000));
    ctl({"position", "120"});
    // Seeking to 120 s is accepted once the position is at 119 s or later.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return w->Player()->SecondsPosition() >= 119; }, 5000)) << w->Player()->SecondsPosition();
    ctl({"previous"});
    ASSERT_TRUE(WaitPlayingRow(0));
    ctl({"stop"});
    EXPECT_TRUE(WaitStatus(-1));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return ctl({"status"}) == "Stopped"; }, 5000));
    // "Трек 1", then the first track again.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return bubbles().size() >= 2; }, 5000));
    // After two bubbles arrive, waits 300 ms more so that an extra bubble would be counted.
    TestEnv::WaitFor([] { return false; }, 300);
    const int afterTracks = int(bubbles().size());
    EXPECT_EQ(afterTracks, 2);

    // Radio: the station and its songs, each song one bubble replacing the last.
    Ui(w).tbMainItems[2]->click();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Radio() && w->Player()->Status() == 1; }, 8000));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Ui(w).lbTrack->toolTip().contains(QStringLiteral(" — ")) &&
                                              Ui(w).lbTrack->toolTip().endsWith(QStringLiteral("песня")); }, 10000))
        << Ui(w).lbTrack->toolTip().toStdString();
    const QString station = QStringLiteral("Станция %1").arg(Stream());
    EXPECT_TRUE(Ui(w).lbTrack->toolTip().startsWith(station + QStringLiteral(" — ")));
    EXPECT_EQ(Ui(w).tiMain->toolTip(), Ui(w).lbTrack->toolTip());
    // The status line keeps its own form, the station and its genre, while the tooltips carry
    // "station — song".
    EXPECT_EQ(Ui(w).lbTrack->text(), station + QStringLiteral(" (Джаз)"));  // the status line as it was
    EXPECT_TRUE(TestEnv::WaitFor([&] {
        const QString meta = ctl({"metadata", "--format", "{{artist}}|{{title}}"});
        return meta.startsWith(station + "|") && meta.endsWith(QStringLiteral("песня"));
    }, 8000));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return bubbles().size() >= afterTracks + 3; }, 15000));
    const auto all = bubbles();
    QStringList songs;
    for (qsizetype i = afterTracks; i < all.size(); ++i) {
        EXPECT_EQ(all[i]["summary"].toString(), station);
        // Every radio bubble replaces the id of the first bubble, so the songs show as one bubble
        // updated in place.
        EXPECT_EQ(all[i]["replaces_id"].toInt(), all[0]["id"].toInt());
        songs << all[i]["body"].toString();
    }
    // Never the same announcement twice in a row.
    for (qsizetype i = 1; i < songs.size(); ++i)
        EXPECT_NE(songs[i], songs[i - 1]);
}

namespace {
int FreeDisplay()
{
    // Looks for a display number from 140 to 239 with neither an X socket nor a lock file, and
    // returns -1 if all are taken.
    for (int n = 140; n < 240; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}
}  // namespace

// A screen reader's view: the window on a real X server with the accessibility bus of a private
// session bus; a walk of the AT-SPI tree (pyatspi) finds a name on every control. The walk runs
// in a child process (AccessibilityChild), since this process draws offscreen.
TEST(Accessibility, EveryControlHasANameInTheAtspiTree)
{
    QString missing;
    ORV_REQUIRE_COMPONENT(missing.toStdString(), SessionBus::HaveTools({"Xvfb", "dbus-daemon", "/usr/bin/python3",
                                                 "/usr/libexec/at-spi-bus-launcher",
                                                 "/usr/lib/python3/dist-packages/pyatspi/__init__.py"}, &missing));
    const int n = FreeDisplay();
    ASSERT_GT(n, 0);
    const QString display = QStringLiteral(":%1").arg(n);
    SessionBus bus(true);  // the accessibility bus launcher is started by the bus on demand
    ASSERT_TRUE(bus.IsRunning()) << bus.Error().toStdString();
    // A virtual X server at 800x700 with 24-bit colour, without TCP listening.
    QProcess* xvfb = bus.Start("Xvfb", {display, "-screen", "0", "800x700x24", "-nolisten", "tcp"});
    // The server is up once its socket exists. On timeout its error output is printed.
    ASSERT_TRUE(TestEnv::WaitFor([n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000))
        << xvfb->readAllStandardError().constData();

    QProcess child;
    QProcessEnvironment env = bus.Environment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Forces Qt's accessibility on, so the child's widgets appear on the accessibility bus.
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("ORV_A11Y_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child runs this same test binary, limited to the disabled child test.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_also_run_disabled_tests", "--gtest_filter=Desktop.DISABLED_AccessibilityChild"});
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone would also be 0 if the filter matched no test, so the output must report
    // exactly one passed test.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// The child half (disabled on its own): runs inside Accessibility.EveryControlHasANameInTheAtspiTree.
TEST_F(Desktop, DISABLED_AccessibilityChild)
{
    Open();
    QProcess walk;
    // The walk script receives the application's display name and a further argument, and prints
    // one JSON object per line.
    walk.start("/usr/bin/python3", {TestEnv::SourceDir() + "/tests/support/AtspiWalk.py",
                                    QGuiApplication::applicationDisplayName(), "30"});
    ASSERT_TRUE(TestEnv::WaitFor([&] { return walk.state() == QProcess::NotRunning; }, 120000));
    const QByteArray all = walk.readAllStandardOutput();
    // "DONE" marks a finished walk; without it the script's output and errors are printed.
    ASSERT_TRUE(all.contains("DONE")) << all.constData() << walk.readAllStandardError().constData();
    QMap<QString, QJsonObject> byName;
    QStringList unnamed;
    const QStringList controls = {"push button", "toggle button", "check box", "slider", "tree", "table", "tree table",
                                  "list", "scroll bar", "combo box", "menu", "page tab"};
    for (const QByteArray& line : all.split('\n')) {
        // Lines that are not a JSON object parse to an empty object and are skipped.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        const QString name = o["name"].toString();
        const bool control = controls.contains(o["role"].toString());
        // A node counts as unnamed when it is focusable or has a control role and its name is
        // blank after trimming.
        if ((o["focusable"].toBool() || control) && name.trimmed().isEmpty())
            unnamed << o["role"].toString() + " " + o["description"].toString();
        if (!name.isEmpty())
            byName.insert(name, o);
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join("\n").toStdString();
    // Each named control must be in the tree and be focusable.
    for (const char* name : {"Главное меню", "Обновить плейлист", "Включить радио", "Свернуть", "Закрыть", "Новости",
                             "Скрыть рекламный блок", "Скрыть плейлист", "Зациклить плейлист", "В случайном порядке",
                             "Громкость", "Баланс", "Предыдущий трек", "Воспроизвести", "Пауза", "Стоп", "Следующий трек",
                             "Позиция", "Плейлист"}) {
        ASSERT_TRUE(byName.contains(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(byName[QString::fromUtf8(name)]["focusable"].toBool()) << name;
    }
    // The value is [minimum, current, maximum]: volume runs 0 to 10 and is at 10, and balance runs
    // -10 to 10 and is at 0.
    EXPECT_EQ(byName["Громкость"]["value"].toVariant().toList(), (QVariantList{0.0, 10.0, 10.0}));
    EXPECT_EQ(byName["Баланс"]["value"].toVariant().toList(), (QVariantList{-10.0, 0.0, 10.0}));
    EXPECT_TRUE(byName["Позиция"].contains("value"));
    EXPECT_EQ(byName["Плейлист"]["columns"].toVariant().toStringList(), (QStringList{"Трек", "Артист", "Альбом", "Инфо"}));
    EXPECT_TRUE(byName["Стоп"]["description"].toString().contains("S"));
    EXPECT_TRUE(byName["Зациклить плейлист"]["description"].toString().contains("L"));
}

// The share of the outermost pixels all round (less the rounded corners) that differ.
static double EdgeChanged(const QImage& plain, const QImage& ring)
{
    // Compares only the outermost row and column, skipping 3 pixels at each corner. A 40x20
    // control gives 34 + 34 + 14 + 14 = 96 edge pixels. A control too small to have any gives 0.
    int changed = 0, edge = 0;
    auto look = [&](int x, int y) {
        ++edge;
        changed += plain.pixel(x, y) != ring.pixel(x, y);
    };
    for (int x = 3; x < ring.width() - 3; ++x) {
        look(x, 0);
        look(x, ring.height() - 1);
    }
    for (int y = 3; y < ring.height() - 3; ++y) {
        look(0, y);
        look(ring.width() - 1, y);
    }
    return edge ? double(changed) / edge : 0;
}

// The ring of the keyboard focus shows in every skin: a focused control looks different along
// its edge from the same control without the focus. The pictures are kept for a look.
TEST_F(Desktop, FocusRingShowsInEverySkin)
{
    Open();
    const QString shots = TestEnv::BuildDir() + "/screenshots/focus";
    QDir().mkpath(shots);
    for (QAction* skin : Ui(w).pmiSkins) {
        // Each skin is applied before its controls are grabbed.
        skin->trigger();
        for (QWidget* c : QList<QWidget*>{Ui(w).bPlay, Ui(w).bLoop, Ui(w).bHideAds, Ui(w).tbVolume, Ui(w).lvPlayList, Ui(w).tbMainItems[2]}) {
            // Focus goes to the window and then off the control, so the plain picture has no ring.
            w->setFocus();
            c->clearFocus();
            const QImage plain = c->grab().toImage();
            c->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(c->hasFocus());
            const QImage ring = c->grab().toImage();
            // More than 60% of the edge pixels must change when the control has the focus.
            EXPECT_GT(EdgeChanged(plain, ring), 0.6) << skin->text().toStdString() << " " << c->objectName().toStdString();
        }
        Ui(w).bPlay->setFocus(Qt::TabFocusReason);
        // The window is saved with the focus on play, one picture per skin, with spaces in the
        // skin name replaced by underscores.
        w->grab().save(shots + "/" + skin->text().replace(' ', '_') + ".png");
    }
}

// Only the keyboard leaves a ring: a click on the list or the volume bar, or the focused list
// going away when the radio comes on, moves the focus without one; Tab on the same control
// shows it.
TEST_F(Desktop, FocusRingOnlyWhereTheKeyboardPutTheFocus)
{
    Open();
    for (QWidget* c : QList<QWidget*>{Ui(w).lvPlayList, Ui(w).tbVolume}) {
        w->setFocus();
        const QImage plain = c->grab().toImage();
        // On a scroll area the click must go to its viewport, as a real click would.
        QWidget* target = qobject_cast<QAbstractScrollArea*>(c) ? qobject_cast<QAbstractScrollArea*>(c)->viewport() : c;
        // The click lands 3 px above the bottom of the target.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() - 3));
        ASSERT_TRUE(c->hasFocus()) << c->objectName().toStdString();
        // The click gives the focus but changes under 10% of the edge, so it draws no ring.
        EXPECT_LT(EdgeChanged(plain, c->grab().toImage()), 0.1) << c->objectName().toStdString();
        w->setFocus();
        // Tab-reason focus on the same control must show the ring.
        c->setFocus(Qt::TabFocusReason);
        EXPECT_GT(EdgeChanged(plain, c->grab().toImage()), 0.6) << c->objectName().toStdString();
    }
    // From the keyboard onto the list, then the list hides under the focus.
    Ui(w).lvPlayList->setFocus(Qt::TabFocusReason);
    // The list hides when the radio comes on, while it holds the keyboard focus.
    Ui(w).tbMainItems[2]->click();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return !Ui(w).lvPlayList->isVisible(); }, 5000));
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    ASSERT_NE(now, Ui(w).lvPlayList);
    const QImage after = now->grab().toImage();
    now->clearFocus();
    // The focus has moved to another widget without a ring: that widget looks the same with the
    // focus as without it.
    EXPECT_LT(EdgeChanged(now->grab().toImage(), after), 0.1) << now->objectName().toStdString();
}
