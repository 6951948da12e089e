/*
 * Tests for the main window TfMain, built on a temporary program folder that holds generated
 * playlist.xml, radio.xml and ads.xml files. SetUp installs a fake connectivity probe and a dialog
 * sink that collects message texts, so no test depends on the network or on modal boxes. Each test
 * writes its files first, then builds the window, then waits with WaitListsRead before reading the
 * list models. The tests cover the filled rows and marked rows, errors in the list files, the
 * layout, the online/offline handling in aeMainIdle, closing, and reading a long list while the
 * event loop keeps running.
 */
#include "MainWindowUi.h"
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/TfMain.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "support/StallProbe.h"
#include "support/TestEnv.h"
#include "vis/TPanel.h"
#include "windows/Dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Stands in for the connectivity check: a test flips `online` and then calls aeMainIdle to make
// the window see the change.
struct FakeProbe : IConnectivityProbe {
    bool online = true;
    bool IsOnline() override { return online; }
};

class MainWindow : public ::testing::Test {
protected:
    // The program folder is pointed at the temporary directory before any window is built, so the
    // window reads the files that Write puts there.
    void SetUp() override
    {
        ProgramFolder::SetOverride(dir.path());
        probe = std::make_shared<FakeProbe>();
        SetConnectivityProbe(probe);
        // Only the message text is kept, so tests can count boxes and match their texts; the kind
        // and the caption are dropped.
        Dialogs::SetSink([this](Dialogs::Kind, const QString&, const QString& text) { boxes << text; });
    }
    // Resets the process-wide folder, probe and sink so that the next test does not see this
    // test's directory or its collected boxes.
    void TearDown() override
    {
        ProgramFolder::SetOverride({});
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
    }
    // QIODevice::WriteOnly truncates, so writing an existing name, as the empty-playlist test
    // does, replaces the file's content.
    void Write(const char* name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Items are numbered from 0: WriteLists(3, 24) gives "Track 0".."Track 2" and "Station
    // 0".."Station 23", and station i has hour i, so every hour of the day has its own station.
    void WriteLists(int tracks, int stations)
    {
        QByteArray p = "<playlist>";
        for (int i = 0; i < tracks; ++i)
            p += "<item><song src=\"http://127.0.0.1:1/" + QByteArray::number(i) + ".mp3\" track=\"Track " + QByteArray::number(i)
                + "\"/><info artist=\"Artist\" album=\"Album\"/><itunes link=\"http://x\"/></item>";
        Write("playlist.xml", p + "</playlist>");
        QByteArray r = "<radio>";
        for (int i = 0; i < stations; ++i)
            r += "<track url=\"http://127.0.0.1:1/s" + QByteArray::number(i) + "\" title=\"Station " + QByteArray::number(i)
                + "\" genre=\"Genre\" hour=\"" + QByteArray::number(i) + "\"/>";
        Write("radio.xml", r + "</radio>");
        Write("ads.xml", "<ads/>");  // start-up reads the shipped ads too
    }
    // Returns the DisplayRole text of one cell; an empty string means the cell shows no text.
    QString Cell(TListModel* m, int row, int col) { return m->data(m->index(row, col), Qt::DisplayRole).toString(); }
    // A row counts as marked when its first column carries any decoration, whatever that
    // decoration is.
    bool Marked(TListModel* m, int row) { return !m->data(m->index(row, 0), Qt::DecorationRole).isNull(); }

    QTemporaryDir dir;
    std::shared_ptr<FakeProbe> probe;
    QStringList boxes;
};
}

TEST_F(MainWindow, StartFillsBothListsAndMarksTheCurrentRows)
{
    WriteLists(3, 24);
    TfMain w { InstallSettings {} };
    ASSERT_TRUE(WaitListsRead(w));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    ASSERT_EQ(Ui(w).lvPlayListModel->rowCount(), 3);
    EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 2, 0), "Track 2");
    EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 2, 1), "Artist");
    EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 2, 2), "Album");
    // Column 3 shows no text; the next check shows it carries a decoration instead.
    EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 2, 3), "");
    EXPECT_FALSE(Ui(w).lvPlayListModel->data(Ui(w).lvPlayListModel->index(1, 3), Qt::DecorationRole).isNull());
    EXPECT_TRUE(Marked(Ui(w).lvPlayListModel, 0));
    EXPECT_FALSE(Marked(Ui(w).lvPlayListModel, 1));
    ASSERT_EQ(Ui(w).lvRadioPlaylistModel->rowCount(), 24);
    EXPECT_EQ(Cell(Ui(w).lvRadioPlaylistModel, 23, 0), "Station 23");
    EXPECT_EQ(Cell(Ui(w).lvRadioPlaylistModel, 23, 1), "Genre");
    // The marked radio row has to match the session's current stream, the one picked from the hour
    // attributes.
    EXPECT_TRUE(Marked(Ui(w).lvRadioPlaylistModel, w.Session()->CurrentStream()));  // the station of the hour
    // Marking track 2 must also clear the mark on row 0, so only one row stays marked.
    w.MarkCurrentTrack(2);
    EXPECT_FALSE(Marked(Ui(w).lvPlayListModel, 0));
    EXPECT_TRUE(Marked(Ui(w).lvPlayListModel, 2));
    // The global fMain points at the window that was built last.
    EXPECT_EQ(fMain, &w);
}

TEST_F(MainWindow, MissingRadioListIsReportedAndStartGoesOn)
{
    WriteLists(2, 0);
    // The radio file is removed after WriteLists has run, so only that file is missing and the
    // other lists still load.
    QFile::remove(dir.filePath("radio.xml"));
    TfMain w { InstallSettings {} };
    ASSERT_TRUE(WaitListsRead(w));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("radio.xml")) << boxes[0].toStdString();
    EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), 2);
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->rowCount(), 0);
    EXPECT_EQ(w.Session()->RadioPlayList().Count(), 0);  // the list object exists, empty
}

TEST_F(MainWindow, EmptyPlaylistKeepsTheWindowUsable)
{
    WriteLists(0, 1);
    // The playlist file is replaced with an empty one; the radio list written above still has to
    // load after the error box.
    Write("playlist.xml", "");
    TfMain w { InstallSettings {} };
    ASSERT_TRUE(WaitListsRead(w));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QString::fromUtf8("Пустой XML! Работа прервана!"));
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->rowCount(), 1);
}

// What the listener relies on: the window's and the blocks' sizes, the blocks stacked without a
// gap, every control inside its block and no control over another.
TEST_F(MainWindow, BlocksStackAndNoControlCoversAnother)
{
    WriteLists(1, 1);
    TfMain w { InstallSettings {} };
    ASSERT_TRUE(WaitListsRead(w));
    w.show();
    QCoreApplication::processEvents();
    // The three blocks below add up to this height: 203 + 116 + 227 = 546, and each block starts
    // where the one above ends (0, 203, 319).
    EXPECT_EQ(Ui(w).Client->size(), QSize(341, 546));
    EXPECT_TRUE(w.rect().contains(Ui(w).Client->geometry()));
    EXPECT_EQ(Ui(w).pnAds->geometry(), QRect(0, 0, 341, 203));
    EXPECT_EQ(Ui(w).pnPlayer->geometry(), QRect(0, 203, 341, 116));
    EXPECT_EQ(Ui(w).nbPlaylists->geometry(), QRect(0, 319, 341, 227));
    // In each container, every visible child widget that is not a window must fit inside its
    // parent, have a non-empty size, and not intersect any other child; each pair is checked once.
    for (QWidget* parent : std::initializer_list<QWidget*>{Ui(w).Client, Ui(w).pnAds, Ui(w).nbAdButtons->currentWidget(), Ui(w).pnPlayer}) {
        QList<QWidget*> kids;
        for (QObject* o : parent->children())
            if (auto* k = qobject_cast<QWidget*>(o); k && k->isVisible() && !k->isWindow())
                kids << k;
        ASSERT_FALSE(kids.isEmpty()) << parent->objectName().toStdString();
        for (int i = 0; i < kids.size(); ++i) {
            const std::string name = kids[i]->objectName().toStdString();
            EXPECT_TRUE(parent->rect().contains(kids[i]->geometry())) << name;
            EXPECT_FALSE(kids[i]->size().isEmpty()) << name;
            for (int j = i + 1; j < kids.size(); ++j)
                EXPECT_FALSE(kids[i]->geometry().intersects(kids[j]->geometry()))
                    << name << " and " << kids[j]->objectName().toStdString();
        }
    }
    EXPECT_EQ(Ui(w).tbVolume->minimum(), 0);
    EXPECT_EQ(Ui(w).tbVolume->value(), 10);
    EXPECT_EQ(Ui(w).TrackBar2->minimum(), -10);
    EXPECT_EQ(Ui(w).ScrollBar1->maximum(), 100);
    EXPECT_EQ(Ui(w).bLoop->toolTip(), QString::fromUtf8("Зациклить плейлист"));
    EXPECT_EQ(Ui(w).bHidePlaylist->toolTip(), QString::fromUtf8("Скрыть плейлист"));
    EXPECT_EQ(Ui(w).panel2->Caption(), QString::fromUtf8("Выберите трек"));
    EXPECT_EQ(Ui(w).nbAdButtons->currentWidget()->objectName(), "Buttons");
    EXPECT_EQ(Ui(w).nbPlaylists->currentWidget()->objectName(), "Player");
}

TEST_F(MainWindow, ConnectivityWatchSwitchesTextsAndRemembersTheState)
{
    WriteLists(1, 1);
    TfMain w { InstallSettings {} };
    ASSERT_TRUE(WaitListsRead(w));
    // The update timer runs from the start because the probe reports online when the window is
    // built.
    EXPECT_TRUE(Ui(w).tmrUpdate->isActive());  // online is remembered from the start
    probe->online = false;
    w.aeMainIdle();
    EXPECT_FALSE(Ui(w).tmrUpdate->isActive());
    EXPECT_EQ(Ui(w).lbTrack->text(), QString::fromUtf8("Отсутствует соединение с Интернетом"));
    Ui(w).lbTrack->setText("changed while offline stays");
    // Only a change of state acts: while the probe stays offline, a second idle call leaves the
    // label text as the test set it.
    w.aeMainIdle();  // offline and remembered offline: nothing happens
    EXPECT_EQ(Ui(w).lbTrack->text(), "changed while offline stays");
    // The label and the caption are changed first, so the checks below show that going online
    // rewrites both of them.
    Ui(w).lbTrack->setText(QString::fromUtf8("Отсутствует соединение с Интернетом"));
    Ui(w).panel2->SetCaption("x");
    probe->online = true;
    w.aeMainIdle();
    EXPECT_TRUE(Ui(w).tmrUpdate->isActive());
    EXPECT_EQ(Ui(w).lbTrack->text(), QString::fromUtf8("Есть соединение с Интернетом"));
    EXPECT_EQ(Ui(w).panel2->Caption(), QString::fromUtf8("Выберите трек"));
}

TEST_F(MainWindow, ClosingHidesTheWindow)
{
    WriteLists(1, 1);
    TfMain w { InstallSettings {} };
    ASSERT_TRUE(WaitListsRead(w));
    w.show();
    EXPECT_TRUE(w.isVisible());
    // close() returns false, meaning the close was refused, yet the window ends up hidden.
    EXPECT_FALSE(w.close());  // refused
    EXPECT_FALSE(w.isVisible());
}

// 100 000 saved tracks (about half a second's reading) are read on a worker: the window is built
// without them and its event loop turns meanwhile; the rows, the marked row and the station of
// the hour are in place once the list is. The bound is loose: reading on the UI thread costs far
// more.
TEST_F(MainWindow, LongSavedListIsReadWhileTheWindowRuns)
{
    WriteLists(100000, 24);
    TfMain w { InstallSettings {} };
    w.show();
    // The window is checked before any event has run, so it must exist without its rows.
    EXPECT_FALSE(w.ListsRead());  // no event has been handled since the window was built
    EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), 0);
    // The probe is created after show so that it measures the event loop only while the list is
    // being read.
    StallProbe probe;
    ASSERT_TRUE(WaitListsRead(w));
    EXPECT_GT(probe.Ticks(), 20) << "the event loop did not turn while the list was read";
    EXPECT_LT(probe.LongestBusyMs(), 300) << "the UI thread worked " << probe.LongestBusyMs() << " ms without a break";
    ASSERT_EQ(Ui(w).lvPlayListModel->rowCount(), 100000);
    // Once the long list arrives, the first track is both the session's current track and the
    // marked row.
    EXPECT_EQ(Ui(w).lvPlayListModel->MarkedRow(), 0);
    EXPECT_EQ(w.Session()->CurrentTrack(), 0);
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->rowCount(), 24);
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->MarkedRow(), w.Session()->CurrentStream());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(MainWindow, HundredThousandTracksFillTheView)
{
    WriteLists(100000, 24);
    TfMain w { InstallSettings {} };
    ASSERT_TRUE(WaitListsRead(w));
    ASSERT_EQ(Ui(w).lvPlayListModel->rowCount(), 100000);
    w.show();
    // Scrolling to the bottom makes the view lay out its last rows, which must still give the
    // right text for row 99999.
    Ui(w).lvPlayList->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 99999, 0), "Track 99999");
}
