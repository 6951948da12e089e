#include "app/TListModel.h"
#include "app/TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "support/DemoSite.h"
#include "support/TestEnv.h"
#include "windows/Dialogs.h"
#include "windows/TfNews.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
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
        Local("playlist.xml", PlayListXml({ 1, 2, 3 }));
        Local("radio.xml", RadioXml(24));
        Local("ads.xml", "<ads/>");
        Remote("ovres/playlist.xml", PlayListXml({ 1, 2, 3 }));
        Remote("ovres/radio.xml", RadioXml(24));
        Remote("ovres/ads.xml", "<ads/>");
        settings.SiteUrl = site.BaseUrl();
        ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    }
    void TearDown() override
    {
        delete fNews;
        ProgramFolder::SetOverride({});
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
    }
    void Local(const char* name, const QByteArray& bytes) { DemoSite::WriteFile(program.path(), QLatin1String(name), bytes); }
    void Remote(const char* path, const QByteArray& bytes) { DemoSite::WriteFile(content.path(), QLatin1String(path), bytes); }
    std::unique_ptr<TfMain> Start()
    {
        auto w = std::make_unique<TfMain>(settings);
        EXPECT_TRUE(w->PlayerPlaylistLoader) << "the start-up refresh did not start";
        EXPECT_TRUE(WaitRefreshed(*w));
        return w;
    }
    static bool WaitRefreshed(TfMain& w)
    {
        return TestEnv::WaitFor([&] { return !w.PlayerPlaylistLoader && !w.RadioPlaylistLoader; }, 8000);
    }
    QString Cell(TListModel* m, int row, int col = 0) { return m->data(m->index(row, col), Qt::DisplayRole).toString(); }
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
    Local("options.ini", "; the installation's file\n[Update]\nInterval=2\n");
    Remote("ovres/playlist.xml", PlayListXml({ 10, 11, 1, 2, 3 }));
    auto w = Start();
    EXPECT_EQ(w->tmrUpdate->interval(), 2 * 3600000);
    ASSERT_EQ(w->lvPlayListModel->rowCount(), 5);
    EXPECT_EQ(Cell(w->lvPlayListModel, 0), "Track 10");
    EXPECT_EQ(w->Session()->CurrentTrack(), 2);  // row 0 before, its track now sits at 2
    EXPECT_EQ(w->lvPlayListModel->MarkedRow(), 2);
    ASSERT_NE(fNews, nullptr);
    EXPECT_EQ(fNews->Lines(), (QStringList { "Track 10 / Artist 10 / Album 10", "Track 11 / Artist 11 / Album 11" }));
    const QString stamp = LastStamp();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")).match(stamp).hasMatch())
        << stamp.toStdString();
    EXPECT_EQ(w->tbMainItems[3]->toolTip(), QStringLiteral("Последнее обновление ") + stamp);
    QFile ini(program.filePath("options.ini"));
    ini.open(QIODevice::ReadOnly);
    EXPECT_TRUE(ini.readAll().startsWith("; the installation's file\n[Update]\nInterval=2\n"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Refresh, NewTracksWhileThePopupIsOpenGoAboveItsLines)
{
    Remote("ovres/playlist.xml", PlayListXml({ 10, 1, 2, 3 }));
    auto w = Start();
    ASSERT_NE(fNews, nullptr);
    Remote("ovres/playlist.xml", PlayListXml({ 20, 21, 10, 1, 2, 3 }));
    w->StartRefresh();  // as the hour change does
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(fNews->Lines(), (QStringList { "Track 20 / Artist 20 / Album 20", "Track 21 / Artist 21 / Album 21",
                                             "Track 10 / Artist 10 / Album 10" }));
    EXPECT_EQ(w->Session()->CurrentTrack(), 3);
}

TEST_F(Refresh, ButtonStartedRefreshNeitherAnnouncesNorStamps)
{
    auto w = Start();
    Remote("ovres/playlist.xml", PlayListXml({ 10, 1, 2, 3 }));
    w->tbMainItems[3]->click();
    EXPECT_TRUE(w->Session()->UpdateHandMode());
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(w->lvPlayListModel->rowCount(), 4);
    EXPECT_EQ(w->Session()->CurrentTrack(), 1);
    EXPECT_EQ(fNews, nullptr);
    EXPECT_EQ(LastStamp(), "");
    EXPECT_EQ(w->tbMainItems[3]->toolTip(), QStringLiteral("Обновить плейлист"));
}

TEST_F(Refresh, ClickDuringARefreshStartsNothingButMarksItHandMade)
{
    site.SetFault(QStringLiteral("/ovres/playlist.xml"), QStringLiteral("delay=600,count=1"));
    Remote("ovres/playlist.xml", PlayListXml({ 10, 1, 2, 3 }));
    auto w = std::make_unique<TfMain>(settings);
    ASSERT_TRUE(w->PlayerPlaylistLoader);
    TLoader* running = w->PlayerPlaylistLoader;
    w->tbMainItems3Click();
    EXPECT_EQ(w->PlayerPlaylistLoader.data(), running);
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(w->lvPlayListModel->rowCount(), 4);
    EXPECT_EQ(fNews, nullptr);
    EXPECT_EQ(LastStamp(), "");
}

TEST_F(Refresh, SameCountUpdatesChangedCaptionsInPlace)
{
    auto w = Start();
    w->Session()->SelectRow(TPlaybackSession::List::Tracks, 2);
    Remote("ovres/playlist.xml", PlayListXml({ 1, 2, 3 }, QStringLiteral("Новое имя")));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Cell(w->lvPlayListModel, 0), QStringLiteral("Новое имя"));
    EXPECT_EQ(w->Session()->PlayList().Column(TPlayList::ttTrack)[0], QStringLiteral("Новое имя"));
    EXPECT_EQ(w->Session()->CurrentTrack(), 2);
    EXPECT_EQ(w->lvPlayListModel->MarkedRow(), 2);
}

TEST_F(Refresh, ShorterListIsTakenWholeAndTheCurrentRowStaysInIt)
{
    auto w = Start();
    struct Case {
        int current;
        QList<int> ids;
        int expected;
    };
    for (const Case& c : { Case { 1, { 1, 2 }, 1 }, Case { 1, { 7 }, 0 } }) {
        w->Session()->SelectRow(TPlaybackSession::List::Tracks, c.current);
        Remote("ovres/playlist.xml", PlayListXml(c.ids));
        w->tbMainItems3Click();
        ASSERT_TRUE(WaitRefreshed(*w));
        EXPECT_EQ(w->lvPlayListModel->rowCount(), c.ids.size());
        EXPECT_EQ(Cell(w->lvPlayListModel, 0), QStringLiteral("Track %1").arg(c.ids[0]));
        EXPECT_EQ(w->Session()->CurrentTrack(), c.expected);
        EXPECT_EQ(w->lvPlayListModel->MarkedRow(), c.expected);
    }
}

TEST_F(Refresh, FailedOrUnreadableListEndsTheRefreshSoTheNextOneWorks)
{
    struct Case {
        const char* name;
        QByteArray document;
        const char* fault;
    };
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
        site.ClearFaults();
        EXPECT_EQ(w->lvPlayListModel->rowCount(), expectedRows);
        // The next refresh goes through.
        QList<int> ids { next++ };
        for (int i = 0; i < expectedRows; ++i)
            ids << 0;
        Remote("ovres/playlist.xml", PlayListXml(ids));
        w->tbMainItems3Click();
        ASSERT_TRUE(WaitRefreshed(*w));
        EXPECT_EQ(w->lvPlayListModel->rowCount(), ++expectedRows);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Refresh, RadioListOfTheSameCountIsTakenAnotherCountIsNot)
{
    auto w = Start();
    Remote("ovres/radio.xml", RadioXml(24, "Новая станция "));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(Cell(w->lvRadioPlaylistModel, 5), QStringLiteral("Новая станция 5"));
    EXPECT_EQ(w->lvRadioPlaylistModel->MarkedRow(), w->Session()->CurrentStream());

    Remote("ovres/radio.xml", RadioXml(23, "Короче "));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(w->lvRadioPlaylistModel->rowCount(), 24);
    EXPECT_EQ(Cell(w->lvRadioPlaylistModel, 5), QStringLiteral("Новая станция 5"));
    QFile onDisk(program.filePath("radio.xml"));
    onDisk.open(QIODevice::ReadOnly);
    EXPECT_TRUE(onDisk.readAll().contains("Короче 5"));  // read at the next start
}

TEST_F(Refresh, OfflineOrWithoutSiteNothingStarts)
{
    probe->online = false;
    auto w = std::make_unique<TfMain>(settings);
    EXPECT_FALSE(w->PlayerPlaylistLoader);
    settings.SiteUrl.clear();
    probe->online = true;
    auto w2 = std::make_unique<TfMain>(settings);
    EXPECT_FALSE(w2->PlayerPlaylistLoader);
}

namespace {
QByteArray SourcesXml(const QStringList& srcs)
{
    QByteArray p = "<playlist>";
    for (int i = 0; i < srcs.size(); ++i)
        p += "<item><song src=\"" + srcs[i].toUtf8() + "\" track=\"Track " + QByteArray::number(i)
            + "\"/><info artist=\"Artist\" album=\"Album\"/><itunes link=\"http://x\"/></item>";
    return p + "</playlist>";
}
}

TEST_F(Refresh, ChangedSourceRestartsThePlayingOrPausedTrackOnly)
{
    const QString mp3 = content.filePath("tone.mp3");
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
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w->b->Status() == 1; }, 8000));
    const auto gets = [&](const char* path) { return site.RequestLog().filter(QStringLiteral("GET %1").arg(QLatin1String(path))).size(); };
    ASSERT_GE(gets("/b.mp3"), 1) << site.RequestLog().join(QLatin1Char('\n')).toStdString();

    // Another track's source changes: playback goes on untouched.
    Remote("ovres/playlist.xml", SourcesXml({ first[0], first[1], site.Url("/c2.mp3") }));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_EQ(w->b->Status(), 1);
    EXPECT_EQ(gets("/c2.mp3"), 0);
    EXPECT_EQ(w->lbTrack->text(), QStringLiteral("Artist - Track 1"));

    // The playing track's source changes: it starts again from the new one.
    Remote("ovres/playlist.xml", SourcesXml({ first[0], site.Url("/b2.mp3"), site.Url("/c2.mp3") }));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return gets("/b2.mp3") >= 1 && w->b->Status() == 1; }, 8000));

    // Paused counts as playing.
    w->bPauseClick();
    ASSERT_EQ(w->b->Status(), 2);
    Remote("ovres/playlist.xml", SourcesXml({ first[0], site.Url("/b3.mp3"), site.Url("/c2.mp3") }));
    w->tbMainItems3Click();
    ASSERT_TRUE(WaitRefreshed(*w));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return gets("/b3.mp3") >= 1 && w->b->Status() == 1; }, 8000));
    w->bStopClick();
}
