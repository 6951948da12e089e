/*
 * Checks how the main window refreshes its track list, station list and ads from a demo site: at
 * start-up once the saved lists are read, on the refresh button, and through StartRefresh as the
 * hour change calls it. The fixture writes the saved copies into a temporary program folder and
 * the site's copies under ovres/ in another. Tests change the site's copy, start a refresh and
 * wait until both loaders are gone. They then read the list models, the session, the news popup
 * fNews and the Last stamp in options.ini. Broken, slow and superseded answers are injected
 * through the site's faults.
 */
#include "MainWindowUi.h"
#include "app/TListModel.h"
#include "app/TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "app/TRealTimeMarquee.h"
#include "support/DemoSite.h"
#include "support/StallProbe.h"
#include "support/TestEnv.h"
#include "windows/Dialogs.h"
#include "windows/TfNews.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Lets a test take the machine offline, so that no refresh starts.
struct FakeProbe : IConnectivityProbe {
    bool online = true;
    bool IsOnline() override { return online; }
};

QByteArray PlayListXml(const QList<int>& ids, const QString& renamed = {})
{
    QByteArray p = "<playlist>";
    for (int id : ids) {
        const QByteArray n = QByteArray::number(id);
        const QByteArray track = id == 1 && !renamed.isEmpty() ? renamed.toUtf8() : "Track " + n;
        p += "<item><song src=\"http://127.0.0.1:1/" + n + ".mp3\" track=\"" + track + "\"/><info artist=\"Artist " + n
            + "\" album=\"Album " + n + "\"/><itunes link=\"http://x/" + n + "\"/></item>";
    }
    return p + "</playlist>";
}

// Station i sits at hour i; the title prefix lets a test tell an old station list from a new one.
QByteArray RadioXml(int stations, const QByteArray& titlePrefix = "Station ")
{
    QByteArray r = "<radio>";
    for (int i = 0; i < stations; ++i)
        r += "<track url=\"http://127.0.0.1:1/s" + QByteArray::number(i) + "\" title=\"" + titlePrefix + QByteArray::number(i)
            + "\" genre=\"Genre\" hour=\"" + QByteArray::number(i) + "\"/>";
    return r + "</radio>";
}

// A main window whose program folder and label site are temporary folders.
class Refresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder::SetOverride(program.path());
        probe = std::make_shared<FakeProbe>();
        SetConnectivityProbe(probe);
        Dialogs::SetSink([this](Dialogs::Kind, const QString&, const QString& text) { boxes << text; });
        // Saved and site copies start out identical, so the start-up refresh finds nothing new to
        // add or announce.
        Local("playlist.xml", PlayListXml({ 1, 2, 3 }));
        Local("radio.xml", RadioXml(24));
        Local("ads.xml", "<ads/>");
        Remote("ovres/playlist.xml", PlayListXml({ 1, 2, 3 }));
        Remote("ovres/radio.xml", RadioXml(24));
        Remote("ovres/ads.xml", "<ads/>");
        // The site URL is what makes the window refresh; OfflineOrWithoutSiteNothingStarts clears
        // it to stop that.
        settings.SiteUrl = site.BaseUrl();
        ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    }
    void TearDown() override
    {
        // The news popup a refresh may have opened is deleted here, so the next test starts with
        // fNews back to null.
        delete fNews;
        ProgramFolder::SetOverride({});
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
    }
    void Local(const char* name, const QByteArray& bytes) { DemoSite::WriteFile(program.path(), QLatin1String(name), bytes); }
    void Remote(const char* path, const QByteArray& bytes) { DemoSite::WriteFile(content.path(), QLatin1String(path), bytes); }
    // Builds the window and waits for the saved lists, then for the start-up refresh to finish;
    // EXPECT is used because an ASSERT cannot return a value.
    std::unique_ptr<TfMain> Start()
    {
        auto w = std::make_unique<TfMain>(settings);
        // No loader may exist before the saved lists are read: the start-up refresh waits for
        // them.
        EXPECT_FALSE(w->PlayListLoader()) << "the start-up refresh did not wait for the saved lists";
        EXPECT_TRUE(WaitListsRead(w));
        EXPECT_TRUE(w->PlayListLoader()) << "the start-up refresh did not start";
        EXPECT_TRUE(WaitRefreshed(*w));
        return w;
    }
    // The window shown over a list of `count` tracks (their numbers in `ids`), saved and on the
    // site alike.
    std::unique_ptr<TfMain> StartShown(int count, QList<int>& ids)
    {
        // ids is filled with 1..count and handed back, so a test can prepend new ids to the same
        // list.
        for (int i = 1; i <= count; ++i)
            ids << i;
        Local("playlist.xml", PlayListXml(ids));
        Remote("ovres/playlist.xml", PlayListXml(ids));
        auto w = Start();
        w->show();
        return w;
    }
    // A refresh counts as done only when both the track and the station loaders are gone.
    static bool WaitRefreshed(TfMain& w)
    {
        // Long enough for a hundred thousand tracks on a busy machine.
        return TestEnv::WaitFor([&] { return !w.PlayListLoader() && !w.RadioListLoader(); }, 30000 * TestEnv::Slowdown());
    }
    QString Cell(TListModel* m, int row, int col = 0) { return m->data(m->index(row, col), Qt::DisplayRole).toString(); }
    // Returns the value of the first Last= line in options.ini, trimmed, or an empty string when
    // the file or line is absent.
    QString LastStamp()
    {
        QFile f(program.filePath("options.ini"));
        f.open(QIODevice::ReadOnly);
        const auto m = QRegularExpression(QStringLiteral("Last=(.*)")).match(QString::fromUtf8(f.readAll()));
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }

    QTemporaryDir program, content;
    DemoSite site { content.path() };
    InstallSettings settings;
    std::shared_ptr<FakeProbe> probe;
    QStringList boxes;
};
}

TEST_F(Refresh, NewTracksComeInAtTheTopAnnouncedAndStamped)
{
    // Interval is read in hours: 2 becomes a 7200000 ms update timer.
    Local("options.ini", "; the installation's file\n[Update]\nInterval=2\n");
    Remote("ovres/playlist.xml", PlayListXml({ 10, 11, 1, 2, 3 }));
    auto w = Start();
    EXPECT_EQ(Ui(w).tmrUpdate->interval(), 2 * 3600000);
    ASSERT_EQ(Ui(w).lvPlayListModel->rowCount(), 5);
    EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 0), "Track 10");
    EXPECT_EQ(w->Session()->CurrentTrack(), 2);  // row 0 before, its track now sits at 2
    EXPECT_EQ(Ui(w).lvPlayListModel->MarkedRow(), 2);
    ASSERT_NE(fNews, nullptr);
    // Each new track is announced as title / artist / album, in list order.
    EXPECT_EQ(fNews->Lines(), (QStringList { "Track 10 / Artist 10 / Album 10", "Track 11 / Artist 11 / Album 11" }));
    // The stamp is written on a worker; it is on disk once the window has gone.
    const QString tip = Ui(w).tbMainItems[3]->toolTip();
    ASSERT_TRUE(tip.startsWith(QStringLiteral("Последнее обновление "))) << tip.toStdString();
    const QString stamp = tip.mid(QStringLiteral("Последнее обновление ").size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")).match(stamp).hasMatch())
        << stamp.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // Destroying the window waits for the worker, so the stamp can be compared with the tooltip
    // only afterwards.
    w.reset();
    EXPECT_EQ(LastStamp(), stamp);
    QFile ini(program.filePath("options.ini"));
    ini.open(QIODevice::ReadOnly);
    // The stamp is written without losing the installation's own comment line and settings.
    EXPECT_TRUE(ini.readAll().startsWith("; the installation's file\n[Update]\nInterval=2\n"));
}

// Checks that tracks added while the popup is still open are listed above the tracks it already
// shows.
TEST_F(Refresh, NewTracksWhileThePopupIsOpenGoAboveItsLines)
{
    Remote("ovres/playlist.xml", PlayListXml({ 10, 1, 2, 3 }));
    auto w = Start();
    ASSERT_NE(fNews, nullptr);
    // Two more new tracks over the one from start-up: the current track moves from 1 to 3.
    Remote("ovres/playlist.xml", PlayListXml({ 20, 21, 10, 1, 2, 3 }));
    w->StartRefresh();  // as the hour change does
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(fNews->Lines(), (QStringList { "Track 20 / Artist 20 / Album 20", "Track 21 / Artist 21 / Album 21",
                                             "Track 10 / Artist 10 / Album 10" }));
    EXPECT_EQ(w->Session()->CurrentTrack(), 3);
}

// Checks that a refresh started by the button neither opens the popup nor writes the stamp, though
// it still takes the new track.
TEST_F(Refresh, ButtonStartedRefreshNeitherAnnouncesNorStamps)
{
    auto w = Start();
    Remote("ovres/playlist.xml", PlayListXml({ 10, 1, 2, 3 }));
    Ui(w).tbMainItems[3]->click();
    EXPECT_TRUE(w->Session()->UpdateHandMode());
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), 4);
    EXPECT_EQ(w->Session()->CurrentTrack(), 1);
    // The button's refresh still adds Track 10 at row 0, but announces nothing.
    EXPECT_EQ(fNews, nullptr);
    EXPECT_EQ(Ui(w).tbMainItems[3]->toolTip(), QStringLiteral("Обновить плейлист"));
    w.reset();  // a stamp asked for would be on disk now
    EXPECT_EQ(LastStamp(), "");
}

// Checks that clicking during a running refresh starts no second loader, but makes the running
// refresh count as hand-made, with no popup and no stamp.
TEST_F(Refresh, ClickDuringARefreshStartsNothingButMarksItHandMade)
{
    // The first request for the list is held back 600 ms, leaving time to click while it runs.
    site.SetFault(QStringLiteral("/ovres/playlist.xml"), QStringLiteral("delay=600,count=1"));
    Remote("ovres/playlist.xml", PlayListXml({ 10, 1, 2, 3 }));
    auto w = std::make_unique<TfMain>(settings);
    ASSERT_TRUE(WaitListsRead(w));
    ASSERT_TRUE(w->PlayListLoader());
    TLoader* running = w->PlayListLoader();
    w->tbMainItems3Click();
    // The same loader object shows that no second refresh began.
    EXPECT_EQ(w->PlayListLoader(), running);
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), 4);
    EXPECT_EQ(fNews, nullptr);
    w.reset();
    EXPECT_EQ(LastStamp(), "");
}

// Checks that a list of the same length updates changed titles in place and keeps the current row.
TEST_F(Refresh, SameCountUpdatesChangedCaptionsInPlace)
{
    auto w = Start();
    w->Session()->SelectRow(TPlaybackSession::List::Tracks, 2);
    Remote("ovres/playlist.xml", PlayListXml({ 1, 2, 3 }, QStringLiteral("Новое имя")));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 0), QStringLiteral("Новое имя"));
    EXPECT_EQ(w->Session()->PlayList().Column(TPlayList::ttTrack)[0], QStringLiteral("Новое имя"));
    EXPECT_EQ(w->Session()->CurrentTrack(), 2);
    EXPECT_EQ(Ui(w).lvPlayListModel->MarkedRow(), 2);
}

// Checks that a shorter list replaces the whole list and that the current row is clamped into it.
TEST_F(Refresh, ShorterListIsTakenWholeAndTheCurrentRowStaysInIt)
{
    auto w = Start();
    struct Case {
        int current;
        QList<int> ids;
        int expected;
    };
    // Current row 1 stays 1 in a 2-track list; in a 1-track list it becomes 0, the last row.
    for (const Case& c : { Case { 1, { 1, 2 }, 1 }, Case { 1, { 7 }, 0 } }) {
        w->Session()->SelectRow(TPlaybackSession::List::Tracks, c.current);
        Remote("ovres/playlist.xml", PlayListXml(c.ids));
        w->tbMainItems3Click();
        ASSERT_TRUE(WaitRefreshed(*w));
        EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), c.ids.size());
        EXPECT_EQ(Cell(Ui(w).lvPlayListModel, 0), QStringLiteral("Track %1").arg(c.ids[0]));
        EXPECT_EQ(w->Session()->CurrentTrack(), c.expected);
        EXPECT_EQ(Ui(w).lvPlayListModel->MarkedRow(), c.expected);
    }
}

// Checks that each failed or refused download ends its refresh and leaves the rows, and that the
// next refresh then goes through.
TEST_F(Refresh, FailedOrUnreadableListEndsTheRefreshSoTheNextOneWorks)
{
    struct Case {
        const char* name;
        QByteArray document;
        const char* fault;
    };
    // Three documents the reader refuses, a server error and a connection dropped mid-answer; a
    // case with a fault string sets it on the list's path.
    const Case cases[] = {
        { "empty document", "", "" },
        { "malformed", "<playlist><item>", "" },
        { "DTD", "<!DOCTYPE p [<!ENTITY e 'x'>]><playlist/>", "" },
        { "server error", PlayListXml({ 9, 1, 2, 3 }), "status=500" },
        { "connection dropped", PlayListXml({ 9, 1, 2, 3 }), "drop=20" },
    };
    auto w = Start();
    int expectedRows = 3;
    int next = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remote("ovres/playlist.xml", c.document);
        if (*c.fault)
            site.SetFault(QStringLiteral("/ovres/playlist.xml"), QLatin1String(c.fault));
        w->tbMainItems3Click();
        ASSERT_TRUE(WaitRefreshed(*w));
        // Faults are cleared after the failing refresh, so the following one gets a clean answer.
        site.ClearFaults();
        EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), expectedRows);
        // The next refresh goes through.
        QList<int> ids { next++ };
        // One new id on top of expectedRows repeated id 0 makes one row more: 3 rows become 4,
        // then 5, and so on.
        for (int i = 0; i < expectedRows; ++i)
            ids << 0;
        Remote("ovres/playlist.xml", PlayListXml(ids));
        w->tbMainItems3Click();
        ASSERT_TRUE(WaitRefreshed(*w));
        EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), ++expectedRows);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Checks that a station list of the same length replaces the shown one, while a list of another
// length is only saved to disk.
TEST_F(Refresh, RadioListOfTheSameCountIsTakenAnotherCountIsNot)
{
    auto w = Start();
    Remote("ovres/radio.xml", RadioXml(24, "Новая станция "));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Cell(Ui(w).lvRadioPlaylistModel, 5), QStringLiteral("Новая станция 5"));
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->MarkedRow(), w->Session()->CurrentStream());

    // With 23 stations instead of 24, the list in memory stays as it was.
    Remote("ovres/radio.xml", RadioXml(23, "Короче "));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Ui(w).lvRadioPlaylistModel->rowCount(), 24);
    EXPECT_EQ(Cell(Ui(w).lvRadioPlaylistModel, 5), QStringLiteral("Новая станция 5"));
    QFile onDisk(program.filePath("radio.xml"));
    onDisk.open(QIODevice::ReadOnly);
    // The shorter station list is still saved to disk, where the next start reads it.
    EXPECT_TRUE(onDisk.readAll().contains("Короче 5"));  // read at the next start
}

// Checks that no refresh starts when the machine is offline or the settings have no site URL.
TEST_F(Refresh, OfflineOrWithoutSiteNothingStarts)
{
    probe->online = false;
    auto w = std::make_unique<TfMain>(settings);
    ASSERT_TRUE(WaitListsRead(w));
    EXPECT_FALSE(w->PlayListLoader());
    // The site URL is cleared and the connection restored, so the second window can only lack the
    // site.
    settings.SiteUrl.clear();
    probe->online = true;
    auto w2 = std::make_unique<TfMain>(settings);
    ASSERT_TRUE(WaitListsRead(w2));
    EXPECT_FALSE(w2->PlayListLoader());
}

namespace {
// One item per source, titled Track i, all sharing artist Artist, so the track label reads Artist
// - Track i.
QByteArray SourcesXml(const QStringList& srcs)
{
    QByteArray p = "<playlist>";
    for (int i = 0; i < srcs.size(); ++i)
        p += "<item><song src=\"" + srcs[i].toUtf8() + "\" track=\"Track " + QByteArray::number(i)
            + "\"/><info artist=\"Artist\" album=\"Album\"/><itunes link=\"http://x\"/></item>";
    return p + "</playlist>";
}
}

// Checks that a refresh restarts playback only when the source of the playing or paused track
// changes.
TEST_F(Refresh, ChangedSourceRestartsThePlayingOrPausedTrackOnly)
{
    const QString mp3 = content.filePath("tone.mp3");
    // One 20 s tone is served under six names, so each source is a different URL for the same
    // audio.
    ASSERT_TRUE(DemoSite::MakeAudio(mp3, 20));
    QFile f(mp3);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray audio = f.readAll();
    for (const char* name : { "a.mp3", "b.mp3", "c.mp3", "b2.mp3", "b3.mp3", "c2.mp3" })
        Remote(name, audio);
    const QStringList first { site.Url("/a.mp3"), site.Url("/b.mp3"), site.Url("/c.mp3") };
    Local("playlist.xml", SourcesXml(first));
    Remote("ovres/playlist.xml", SourcesXml(first));
    auto w = Start();
    w->Session()->PlayRow(TPlaybackSession::List::Tracks, 1);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->Player()->Status() == 1; }, 8000));
    // Counts the server's GET requests for a path, read from its request log.
    const auto gets = [&](const char* path) { return site.RequestLog().filter(QStringLiteral("GET %1").arg(QLatin1String(path))).size(); };
    ASSERT_GE(gets("/b.mp3"), 1) << site.RequestLog().join(QLatin1Char('\n')).toStdString();

    // Another track's source changes: playback goes on untouched.
    Remote("ovres/playlist.xml", SourcesXml({ first[0], first[1], site.Url("/c2.mp3") }));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(w->Player()->Status(), 1);
    // No request for c2.mp3 shows that the changed source of a track not playing was not fetched.
    EXPECT_EQ(gets("/c2.mp3"), 0);
    EXPECT_EQ(Ui(w).lbTrack->text(), QStringLiteral("Artist - Track 1"));

    // The playing track's source changes: it starts again from the new one.
    Remote("ovres/playlist.xml", SourcesXml({ first[0], site.Url("/b2.mp3"), site.Url("/c2.mp3") }));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    // The player fetched b2.mp3 and is playing again, so it restarted from the new source.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return gets("/b2.mp3") >= 1 && w->Player()->Status() == 1; }, 8000));

    // Paused counts as playing.
    w->bPauseClick();
    // The tests read status 2 as paused.
    ASSERT_EQ(w->Player()->Status(), 2);
    Remote("ovres/playlist.xml", SourcesXml({ first[0], site.Url("/b3.mp3"), site.Url("/c2.mp3") }));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return gets("/b3.mp3") >= 1 && w->Player()->Status() == 1; }, 8000));
    w->bStopClick();
}

namespace {
// Hex SHA-256 of a file's bytes, or empty when it cannot be opened; used to prove the files did
// not change by a single byte.
QByteArray Sha(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// The same ad text for all 24 hours, so the ticker shows it whatever the radio hour is.
QByteArray AdsXml(const QByteArray& text)
{
    QByteArray x = "<ads>";
    for (int h = 0; h < 24; ++h)
        x += "<ad value=\"" + text + "\"/>";
    return x + "</ads>";
}

// What a broken answer is made of: the server's fault, or a document the reader must refuse.
enum class Bad { None, Dtd, Nul };
// doc is taken by value, so inserting the NUL leaves the caller's copy intact.
QByteArray Spoilt(QByteArray doc, Bad bad)
{
    switch (bad) {
    case Bad::None: return doc;
    // An internal DTD declaring an entity is put before the document, which the reader must
    // refuse.
    case Bad::Dtd: return "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"e\">]>" + doc;
    // A zero byte goes in the middle of the document.
    case Bad::Nul: return doc.insert(doc.size() / 2, '\0');
    }
    return doc;
}
}

// A site that answers with broken documents for a while: the files on disk stay byte for byte,
// the lists and the ad in memory stay, each refresh ends within its deadline, and the next start
// shows no box and announces nothing.
TEST_F(Refresh, BrokenAnswersNeverReplaceTheFilesAndTheNextStartIsQuiet)
{
    const char* files[] = { "playlist.xml", "radio.xml", "ads.xml" };
    const char* paths[] = { "/ovres/playlist.xml", "/ovres/radio.xml", "/ovres/ads.xml" };
    const QByteArray good[] = { PlayListXml({ 1, 2, 3 }), RadioXml(24), AdsXml("Старая реклама") };
    // What the broken answers carry: taken, they would change every list.
    const QByteArray fresh[] = { PlayListXml({ 9, 1, 2, 3 }), RadioXml(24, "Новая "), AdsXml("Новая реклама") };
    for (int i = 0; i < 3; ++i) {
        Local(files[i], good[i]);
        // paths[i] + 1 skips the leading '/': the file is written relative to the site folder,
        // while SetFault takes the URL path.
        Remote(paths[i] + 1, good[i]);
    }
    // Shorter deadlines, so that the silent, dripping and hanging answers end their refresh
    // quickly.
    DownloadLimits quick;  // the deadlines of the real ones, shortened
    quick.ConnectTimeoutMs = 2000;
    quick.StallTimeoutMs = 2000;
    quick.TotalTimeoutMs = 2500;
    quick.SizeQueryTimeoutMs = 1000;
    const auto hashes = [&] {
        QByteArrayList h;
        for (const char* f : files)
            h << Sha(program.filePath(QLatin1String(f)));
        return h;
    };
    const QByteArrayList before = hashes();
    auto w = Start();
    // Start waits for the two list loaders only; the ads download may still be running, so the
    // whole refresh is awaited.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->RefreshRunning(); }, 8000));
    ASSERT_EQ(hashes(), before);
    const QStringList tracks = w->Session()->PlayList().Column(TPlayList::ttTrack);
    const QStringList stations = w->Session()->RadioPlayList().Column(TRadioPlayList::ttTitle);
    const QString ticker = Ui(w).rtmAds->ItemText();
    ASSERT_EQ(ticker, QStringLiteral("Старая реклама"));

    struct Case {
        const char* name;
        const char* fault;
        Bad bad;
    };
    const Case cases[] = {
        { "empty 200", "empty", Bad::None },
        { "HTML page with 200", "html", Bad::None },
        { "Content-Length shorter than the body", "lenminus=10", Bad::None },
        { "Content-Length longer than the body", "lenplus=10", Bad::None },
        { "two Content-Lengths", "twolen", Bad::None },
        { "gzip body", "gzip", Bad::None },
        { "one byte a second", "drip=1000", Bad::None },
        { "silent server", "hang", Bad::None },
        { "server error", "status=500", Bad::None },
        { "document with a DTD", "", Bad::Dtd },
        { "NUL byte", "", Bad::Nul },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits are set again before each case because a new window is built at the end of
        // every case.
        w->SetDownloadLimits(quick);
        for (int i = 0; i < 3; ++i) {
            // The site's copies would change every list if they were taken, so any change in
            // memory or on disk shows a broken answer got through.
            Remote(paths[i] + 1, Spoilt(fresh[i], c.bad));
            if (*c.fault)
                site.SetFault(QLatin1String(paths[i]), QLatin1String(c.fault));
        }
        w->tbMainItems3Click();
        // The refresh must have started, or the checks below would pass without anything being
        // tested.
        ASSERT_TRUE(w->RefreshRunning());
        // Within the deadlines (a second for the size, 2.5 s for the document) and some slack.
        ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->RefreshRunning(); }, 15000));
        // The saved files are byte for byte the same, so no broken answer replaced any of them.
        EXPECT_EQ(hashes(), before);
        EXPECT_EQ(w->Session()->PlayList().Column(TPlayList::ttTrack), tracks);
        EXPECT_EQ(w->Session()->RadioPlayList().Column(TRadioPlayList::ttTitle), stations);
        EXPECT_EQ(Ui(w).rtmAds->ItemText(), ticker);
        EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), 3);

        // The next start, with the site well again.
        site.ClearFaults();
        for (int i = 0; i < 3; ++i)
            Remote(paths[i] + 1, good[i]);
        // A fresh window over the same folder must show no box and announce nothing.
        w.reset();
        w = Start();
        ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->RefreshRunning(); }, 8000));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_EQ(fNews, nullptr) << "tracks announced at the next start";
        EXPECT_EQ(w->Session()->PlayList().Column(TPlayList::ttTrack), tracks);
        EXPECT_EQ(w->Session()->RadioPlayList().Column(TRadioPlayList::ttTitle), stations);
        EXPECT_EQ(Ui(w).rtmAds->ItemText(), ticker);
        EXPECT_EQ(hashes(), before);
        // Cleared so that each case judges only the boxes of its own restart.
        boxes.clear();
    }
}

// A refresh supersedes what the one before it still brings.
TEST_F(Refresh, NewerRefreshSupersedesASlowerOlderOne)
{
    auto w = Start();
    // Only the first request for radio.xml is held back 1.5 s, so the second refresh's request is
    // answered at once.
    site.SetFault(QStringLiteral("/ovres/radio.xml"), QStringLiteral("delay=1500,count=1"));
    Remote("ovres/radio.xml", RadioXml(24, "Старее "));
    w->tbMainItems3Click();
    // The track list is done; the radio list of this refresh still waits for its answer.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->PlayListLoader(); }, 8000));
    // The first refresh is still waiting for its station list when the second one starts.
    ASSERT_TRUE(w->RadioListLoader());
    Remote("ovres/radio.xml", RadioXml(24, "Новее "));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Cell(Ui(w).lvRadioPlaylistModel, 5), QStringLiteral("Новее 5"));
    // 2000 ms exceeds the 1500 ms delay, so the older list has arrived by now and must have been
    // dropped.
    QTest::qWait(2000);  // the older answer would have come by now
    EXPECT_EQ(Cell(Ui(w).lvRadioPlaylistModel, 5), QStringLiteral("Новее 5"));
    EXPECT_EQ(w->Session()->RadioPlayList().Column(TRadioPlayList::ttTitle).value(5), QStringLiteral("Новее 5"));
}

namespace {
// A track list of `count` tracks whose first `fresh` ones are new (ids from 1 000 000 on);
// `renamed`: the title of the last track differs.
QByteArray BigList(int count, int fresh, bool renamed = false)
{
    // About 200 bytes per item are reserved, so a 100000-item document is not grown piece by
    // piece.
    QByteArray p;
    p.reserve(count * 200);
    p += "<playlist>";
    for (int i = 0; i < count; ++i) {
        // The first fresh items get ids from 1000000 up; item i after them gets id i - fresh, so
        // the old tracks keep their ids. BigList(100010, 10) ends with Трек 99999.
        const QByteArray n = QByteArray::number(i < fresh ? 1000000 + i : i - fresh);
        // renamed changes only the last item's title, so the merge must notice a change far from
        // the top.
        const QByteArray title = renamed && i == count - 1 ? "Renamed" : "Трек " + n;
        p += "<item><song src=\"http://127.0.0.1:1/" + n + ".mp3\" track=\"" + title + "\" duration=\"3:00\"/><info artist=\"Исполнитель "
            + n + "\" album=\"Альбом\"/><itunes link=\"http://127.0.0.1:1/t/" + n + "\"/></item>\n";
    }
    return p + "</playlist>";
}
}

// The 100 000-track refresh: read and merged on the worker; the window only swaps the list in,
// so its event loop keeps turning.
TEST_F(Refresh, HundredThousandTrackRefreshLeavesNoLongGapOnTheUiThread)
{
    // 100000 tracks, saved and on the site alike, so start-up adds nothing.
    Local("playlist.xml", BigList(100000, 0));
    Remote("ovres/playlist.xml", BigList(100000, 0));
    auto w = Start();
    w->show();
    ASSERT_EQ(Ui(w).lvPlayListModel->rowCount(), 100000);
    // Ten new rows on top move the current track from row 500 to 510.
    w->Session()->SelectRow(TPlaybackSession::List::Tracks, 500);
    struct Case {
        const char* name;
        QByteArray list;
        int rows, current;
        const char* last;
    };
    const Case cases[] = {
        { "ten new tracks at the top", BigList(100010, 10), 100010, 510, "Трек 99999" },
        { "the last track renamed", BigList(100010, 10, true), 100010, 510, "Renamed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remote("ovres/playlist.xml", c.list);
        // Watches the UI thread's event loop from here on, recording its longest busy stretch and
        // its longest gap between ticks.
        StallProbe stall;
        w->StartRefresh();  // as the hour change does: the popup opens too
        ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->RefreshRunning(); }, 60000));
        const double gap = stall.LongestGapMs();
        EXPECT_EQ(Ui(w).lvPlayListModel->rowCount(), c.rows);
        EXPECT_EQ(Cell(Ui(w).lvPlayListModel, c.rows - 1), QString::fromUtf8(c.last));
        EXPECT_EQ(w->Session()->CurrentTrack(), c.current);
        EXPECT_EQ(Ui(w).lvPlayListModel->MarkedRow(), c.current);
        // More than ten ticks show the event loop kept turning while the refresh ran.
        EXPECT_GT(stall.Ticks(), 10);
        // Loose bounds that hold on a busy machine (the goal, 16 ms, is the benchmark's): no stretch
        // of work on the UI thread, and no wait there for the worker.
        EXPECT_LT(stall.LongestBusyMs(), 100) << "the UI thread worked " << stall.LongestBusyMs() << " ms at a stretch";
        // A gap above a second would mean the window waited for the worker.
        EXPECT_LT(gap, 1000) << "the window stood still for " << gap << " ms";
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// A listener scrolled down the list: new tracks come in above it as rows of their own, the rows
// on screen stay where they are, the selection and the marker stay on their tracks. At the very
// top the new rows show.
TEST_F(Refresh, NewTracksLeaveTheRowsOnScreenTheSelectionAndTheMarkerInPlace)
{
    QList<int> ids;
    auto w = StartShown(300, ids);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    TListView* view = Ui(w).lvPlayList;
    TListModel* model = Ui(w).lvPlayListModel;
    QScrollBar* bar = view->verticalScrollBar();
    // A scroll range is needed for the scrolled cases to mean anything.
    ASSERT_GT(bar->maximum(), 0);
    struct Case {
        const char* name;
        int scroll;  // -1: to the bottom
        int fresh;
    };
    // Scroll values are in pixels; -1 stands for the bar's maximum.
    const Case cases[] = { { "scrolled down", 2507, 3 }, { "scrolled to the bottom", -1, 1 }, { "at the very top", 0, 2 } };
    int next = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setValue(c.scroll < 0 ? bar->maximum() : c.scroll);
        ASSERT_EQ(bar->value(), c.scroll < 0 ? bar->maximum() : c.scroll);
        // A point halfway down the viewport picks the row on screen whose position must not move.
        const QPoint probe(5, view->viewport()->height() / 2);
        const int row = view->indexAt(probe).row();
        // Row must be above 0 so the row before it exists to carry the marker.
        ASSERT_GT(row, 0);
        const int top = view->visualRect(model->index(row, 0)).top();
        const QString track = Cell(model, row);
        // The listener clicks the row below; the row above carries the marker.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(row + 1, 0)).center());
        // The click selects row + 1; the marker is then put on row - 1, so selection and marker
        // are tracked separately.
        ASSERT_EQ(view->SelectedRow(), row + 1);
        w->Session()->SelectRow(TPlaybackSession::List::Tracks, row - 1);
        ASSERT_EQ(model->MarkedRow(), row - 1);
        const QString selected = Cell(model, row + 1), marked = Cell(model, row - 1);

        QList<int> fresh;
        for (int i = 0; i < c.fresh; ++i)
            fresh << next++;
        // The new ids are placed before the old ones, so the next case builds on this refreshed
        // list.
        ids = fresh + ids;
        Remote("ovres/playlist.xml", PlayListXml(ids));
        // The spies tell an insertion apart from a rebuild: a rebuild would emit modelReset.
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted), reset(model, &QAbstractItemModel::modelReset);
        w->tbMainItems3Click();
        ASSERT_TRUE(WaitRefreshed(*w));
        ASSERT_EQ(model->rowCount(), ids.size());
        EXPECT_EQ(reset.count(), 0);
        ASSERT_EQ(inserted.count(), 1);
        // rowsInserted carries parent, first and last, so arguments 1 and 2 are the first and last
        // new rows: 0 and fresh - 1.
        EXPECT_EQ(inserted[0][1].toInt(), 0);
        EXPECT_EQ(inserted[0][2].toInt(), c.fresh - 1);
        EXPECT_EQ(Cell(model, 0), QStringLiteral("Track %1").arg(fresh[0]));

        // Every old row moves down by the number of new rows: row + fresh.
        const int moved = row + c.fresh;
        EXPECT_EQ(Cell(model, moved), track);
        // Scrolled down, the view keeps the same track at the same height; at the top it stays at
        // the top and shows the new rows.
        if (c.scroll != 0) {
            EXPECT_EQ(view->visualRect(model->index(moved, 0)).top(), top);
            EXPECT_EQ(view->indexAt(probe).row(), moved);
        } else {
            EXPECT_EQ(bar->value(), 0);
            EXPECT_EQ(view->indexAt(QPoint(5, 1)).row(), 0);
        }
        EXPECT_EQ(view->SelectedRow(), moved + 1);
        EXPECT_EQ(Cell(model, view->SelectedRow()), selected);
        EXPECT_EQ(model->MarkedRow(), moved - 1);
        EXPECT_EQ(Cell(model, model->MarkedRow()), marked);
        EXPECT_EQ(w->Session()->CurrentTrack(), moved - 1);
    }
}

// New tracks over old rows that changed: the list is rebuilt; it shows the new rows and the
// changed one, and the marker stays on its track.
TEST_F(Refresh, NewTracksOverChangedOldRowsRebuildTheList)
{
    QList<int> ids;
    auto w = StartShown(300, ids);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    TListModel* model = Ui(w).lvPlayListModel;
    // Scrolled down so a rebuild cannot keep the view where it was.
    Ui(w).lvPlayList->verticalScrollBar()->setValue(2507);
    // Row 199 holds track 200; after two new rows on top it is expected at 201.
    w->Session()->SelectRow(TPlaybackSession::List::Tracks, 199);
    // Two new ids on top, and id 1 renamed: an old row changed, so the rows cannot just be
    // inserted.
    Remote("ovres/playlist.xml", PlayListXml(QList<int> { 1000, 1001 } + ids, QStringLiteral("Новое имя")));
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted), reset(model, &QAbstractItemModel::modelReset);
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    // The changed old row forces a full rebuild: one reset and no insertion.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(model->rowCount(), 302);
    EXPECT_EQ(Cell(model, 0), "Track 1000");
    EXPECT_EQ(Cell(model, 2), QStringLiteral("Новое имя"));
    EXPECT_EQ(Cell(model, 301), "Track 300");
    // The marker follows its track, Track 200, from row 199 to row 201.
    EXPECT_EQ(model->MarkedRow(), 201);
    EXPECT_EQ(Cell(model, 201), "Track 200");
    EXPECT_EQ(w->Session()->CurrentTrack(), 201);
}
