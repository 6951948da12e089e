// The three list documents downloaded from a site that answers badly: only a document that the
// program's own reader accepts replaces its file; everything else leaves the file byte for byte.
#include "content/PlayListRefresh.h"
#include "content/TLoader.h"
#include "support/DemoSite.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The three documents in a fixed order: Start gives index 0 the play list merge hook, index 1 the
// radio reader and index 2 the ads check, and before[] and FilesUnchanged use the same indexes.
const char* const Names[] = { "playlist.xml", "radio.xml", "ads.xml" };

// Ids run down from newest, so PlayListXml(12, 12) holds ids 12 to 1 and PlayListXml(10, 10) holds
// 10 to 1; the newer list has exactly two ids the older one lacks.
QByteArray PlayListXml(int newest, int count)
{
    QByteArray p = "<playlist>\n";
    for (int id = newest; id > newest - count; --id) {
        const QByteArray n = QByteArray::number(id);
        // The id goes into the song path, the track title "T<id>" and the artist, so every item
        // differs and one title can be renamed by text replacement.
        p += "<item><song src=\"http://x/" + n + ".mp3\" track=\"T" + n + "\" duration=\"1:00\"/><info artist=\"A"
            + n + "\" album=\"B\"/><itunes link=\"http://x/i/" + n + "\"/></item>\n";
    }
    return p + "</playlist>\n";
}

QByteArray RadioXml(const QByteArray& tag)
{
    QByteArray r = "<radio>";
    // One track per hour from 0 to 23; the tag and hour are joined in the URL, so with tag "new"
    // row 5 ends in "new5".
    for (int h = 0; h < 24; ++h)
        r += "<track url=\"http://x/" + tag + QByteArray::number(h) + "\" title=\"S\" genre=\"G\" hour=\"" + QByteArray::number(h) + "\"/>";
    return r + "</radio>\n";
}

QByteArray AdsXml(const QByteArray& tag)
{
    // Only the tag differs between the old and the new ads document.
    return "<ads><ad value=\"" + tag + "\"/><banner pic=\"http://x/b.png\" url=\"http://x/\"/></ads>\n";
}

// A file that cannot be opened hashes to a fixed marker, so a deleted list also differs from its
// recorded hash.
QByteArray Hash(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                                       : QByteArray("<missing>");
}

// One program folder with the old lists, and the three workers of a refresh into it.
struct Refresh {
    QTemporaryDir dir;
    // Loaded from the old play list file; the merge runs against it, and it must still hold its
    // ten items afterwards.
    TPlayList current;
    // Handed to the worker hooks, which fill them in; the test reads merged->List and radio after
    // every worker has ended.
    std::shared_ptr<PlayListUpdate> merged = std::make_shared<PlayListUpdate>();
    std::shared_ptr<TRadioPlayList> radio = std::make_shared<TRadioPlayList>();
    int downloads = 0, failures = 0;
    QStringList errors;
    // Ended counts a worker as finished once its QPointer reads null, that is once the TLoader
    // object is gone.
    QList<QPointer<TLoader>> workers;
    // Hashes of the old files taken in the constructor, before any download starts.
    QByteArray before[3];

    Refresh()
    {
        DemoSite::WriteFile(dir.path(), Names[0], PlayListXml(10, 10));
        DemoSite::WriteFile(dir.path(), Names[1], RadioXml("old"));
        DemoSite::WriteFile(dir.path(), Names[2], AdsXml("old"));
        current.LoadXml(dir.filePath(Names[0]));
        for (int i = 0; i < 3; ++i)
            before[i] = Hash(dir.filePath(Names[i]));
    }
    // The callbacks capture this, so a Refresh must outlive its workers; the tests keep each one
    // until Ended is true.
    void Start(const QString& siteBase, const DownloadLimits& limits)
    {
        for (int i = 0; i < 3; ++i) {
            auto* l = new TLoader;
            l->URLFile = siteBase + "/ovres/" + Names[i];
            l->LocalFile = dir.filePath(Names[i]);
            l->Limits = limits;
            if (i == 0)
                MergeOnWorker(*l, current, merged);
            else if (i == 1)
                ReadOnWorker(*l, radio);
            else
                CheckAdsOnWorker(*l);
            l->OnDownload = [this](TLoader*) { downloads++; };
            l->OnFailure = [this](TLoader* s) { failures++; errors << s->ErrorText(); };
            workers << l;
            l->start();
        }
    }
    bool Ended() const
    {
        return std::all_of(workers.begin(), workers.end(), [](const QPointer<TLoader>& w) { return w.isNull(); });
    }
    bool FilesUnchanged() const
    {
        for (int i = 0; i < 3; ++i)
            if (Hash(dir.filePath(Names[i])) != before[i])
                return false;
        // A leftover temporary file next to the lists makes four files and fails the check even
        // when all three hashes match.
        return QDir(dir.path()).entryList(QDir::Files).size() == 3;  // no temporary file left
    }
};
}

TEST(DocumentDownload, BadAnswersNeverReplaceTheLists)
{
    QTemporaryDir content;
    // The good documents sit under /ovres; the bad ones are reached only through the case's base
    // URL.
    DemoSite::WriteFile(content.path(), "ovres/playlist.xml", PlayListXml(12, 12));
    DemoSite::WriteFile(content.path(), "ovres/radio.xml", RadioXml("new"));
    DemoSite::WriteFile(content.path(), "ovres/ads.xml", AdsXml("new"));
    // Documents that arrive intact but that the readers refuse.
    const QByteArray dtd = "<!DOCTYPE playlist [<!ENTITY a \"x\">]><playlist><item/></playlist>";
    // Start appends "/ovres/<name>" to the base, so a base ending in "/dtd" or "/nul" reaches
    // these copies.
    for (const char* name : Names) {
        DemoSite::WriteFile(content.path(), QStringLiteral("dtd/ovres/") + name, dtd);
        // The length 21 is given because the literal holds a zero byte, and a length taken from
        // the text alone would stop there.
        DemoSite::WriteFile(content.path(), QStringLiteral("nul/ovres/") + name, QByteArray("<r><item>\0</item></r>", 21));
    }
    DemoSite site(content.path());
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();

    struct Case {
        const char* name;
        QString base;
        const char* reason;  // a part of ErrorText
    };
    const Case cases[] = {
        { "empty 200", site.SiteUrlWithFault("empty"), "Пустой XML" },
        { "HTML 200", site.SiteUrlWithFault("html"), "HTML" },
        { "Content-Length longer than the body", site.SiteUrlWithFault("lenplus=40"), "Content-Length" },
        { "Content-Length shorter than the body", site.SiteUrlWithFault("lenminus=40"), "XML" },
        { "two Content-Lengths", site.SiteUrlWithFault("twolen"), "two different Content-Length" },
        { "gzip body", site.SiteUrlWithFault("gzip"), "encoded" },
        { "drip at 1 byte/s", site.SiteUrlWithFault("drip=1000"), "within" },
        { "silent", site.SiteUrlWithFault("hang"), "within" },
        { "server error", site.SiteUrlWithFault("status=500"), "500" },
        { "document with a DTD", site.BaseUrl() + "/dtd", "DTD" },
        { "NUL byte", site.BaseUrl() + "/nul", "XML" },
    };
    // Short deadlines so the slow cases end quickly; the mechanism is the same as with the real ones.
    DownloadLimits limits;
    // Deadlines of 1.5 s for the whole download and 0.5 s for the size query.
    limits.TotalTimeoutMs = 1500;
    limits.SizeQueryTimeoutMs = 500;
    // Each Refresh sits behind a unique_ptr so its address stays fixed while the vector grows; the
    // worker callbacks hold that address.
    std::vector<std::unique_ptr<Refresh>> runs;
    QElapsedTimer clock;
    clock.start();
    // All eleven refreshes start before any waiting, so the slow cases run at the same time and
    // the test takes about one deadline instead of eleven.
    for (const Case& c : cases) {
        runs.push_back(std::make_unique<Refresh>());
        runs.back()->Start(c.base, limits);
    }
    ASSERT_TRUE(TestEnv::WaitFor([&] { return std::all_of(runs.begin(), runs.end(), [](auto& r) { return r->Ended(); }); }, 30000))
        << "every refresh ends";
    // Size query and GET each within their deadline, with room for a busy machine.
    EXPECT_LT(clock.elapsed(), 15000);
    // runs[i] belongs to cases[i] because both were filled in the same order.
    for (size_t i = 0; i < runs.size(); ++i) {
        const Refresh& r = *runs[i];
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(r.downloads, 0);
        // One failure per document: play list, radio and ads.
        EXPECT_EQ(r.failures, 3);
        EXPECT_TRUE(r.FilesUnchanged());
        for (const QString& e : r.errors)
            EXPECT_TRUE(e.contains(QString::fromUtf8(cases[i].reason))) << e.toStdString();
    }
}

TEST(DocumentDownload, AGoodRefreshReadsAndMergesOnTheWorker)
{
    QTemporaryDir content;
    const QByteArray fresh = PlayListXml(12, 12);
    DemoSite::WriteFile(content.path(), "ovres/playlist.xml", fresh);
    DemoSite::WriteFile(content.path(), "ovres/radio.xml", RadioXml("new"));
    DemoSite::WriteFile(content.path(), "ovres/ads.xml", AdsXml("new"));
    DemoSite site(content.path());
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    Refresh r;
    r.Start(site.BaseUrl(), DownloadLimits {});
    ASSERT_TRUE(TestEnv::WaitFor([&] { return r.Ended(); }, 20000));
    EXPECT_EQ(r.downloads, 3) << r.errors.join("; ").toStdString();
    EXPECT_EQ(Hash(r.dir.filePath("playlist.xml")), QCryptographicHash::hash(fresh, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(QDir(r.dir.path()).entryList(QDir::Files).size(), 3);
    ASSERT_TRUE(r.merged->List);
    // NewCount is 2 because ids 12 and 11 are absent from the old list of 10 to 1.
    EXPECT_EQ(r.merged->Merge.Kind, PlayListMergeResult::NewTracks);
    EXPECT_EQ(r.merged->Merge.NewCount, 2);
    EXPECT_EQ(r.merged->List->Count(), 12);
    // The merge result is a separate list; the list it merged against keeps its ten items.
    EXPECT_EQ(r.current.Count(), 10);  // the list it was merged against is untouched
    EXPECT_EQ(r.radio->Column(TRadioPlayList::ttURL).value(5), "http://x/new5");
}

TEST(DocumentDownload, SamePlayListLengthIsPatchedOnACopy)
{
    QTemporaryDir dir;
    DemoSite::WriteFile(dir.path(), "old.xml", PlayListXml(3, 3));
    QByteArray changed = PlayListXml(3, 3);
    // The closing quote anchors the match to the whole title "T2"; since ids run 3, 2, 1, that
    // title is row 1.
    changed.replace("T2\"", "Renamed\"");
    DemoSite::WriteFile(dir.path(), "new.xml", changed);
    const TPlayList current(dir.filePath("old.xml"));
    // Called directly on the test thread, without a TLoader.
    const PlayListUpdate u = ReadAndMergePlayList(dir.filePath("new.xml"), current);
    EXPECT_EQ(u.Merge.Kind, PlayListMergeResult::Patched);
    EXPECT_EQ(u.Merge.ChangedRows, QList<int> { 1 });
    EXPECT_EQ(u.List->Column(TPlayList::ttTrack), (QStringList { "T3", "Renamed", "T1" }));
    // Patching works on a copy, so the const list still has its old titles.
    EXPECT_EQ(current.Column(TPlayList::ttTrack), (QStringList { "T3", "T2", "T1" }));
}
