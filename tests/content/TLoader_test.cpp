/*
 * Tests TLoader, a worker thread that downloads URLFile into LocalFile and reports through the
 * OnDownload or OnFailure callbacks. It runs against DemoSite, whose fault URLs give bad statuses,
 * redirects, stalls, dropped connections, hangs and endless bodies. Run fills in the URL and
 * target, installs recording callbacks, starts the thread and waits on a QPointer until the loader
 * has deleted itself. That way every test also checks that the worker cleans up after success,
 * failure, Stop and a thrown exception. The fixture seeds LocalFile with old contents, and a
 * failed or stopped download must leave exactly that file. ProbeLoader records Progress calls, and
 * SizeFromHeaderLines is tested directly.
 */
#include "content/TLoader.h"
#include "support/DemoSite.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A missing file reads as "<missing>", so it cannot be mistaken for an empty download.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Records what the worker reports, and on which thread.
struct ProbeRecord {
    QList<qint64> seen;      // CurrentBytes at each Progress
    // maxSize starts at -2 so that it differs from -1, the value for an unknown size. This shows
    // that Progress actually set it.
    qint64 maxSize = -2;
    bool offThread = false;  // a Progress ran off the owner's thread
};

class ProbeLoader : public TLoader {
public:
    explicit ProbeLoader(ProbeRecord* record) : FRecord(record) { }

protected:
    void Progress() override
    {
        FRecord->seen << CurrentBytes;
        FRecord->maxSize = MaxSize;
        // thread() is the thread the loader object belongs to, where the test created it. Any
        // Progress call made from the download thread sets the flag.
        FRecord->offThread |= QThread::currentThread() != thread();
    }
    // The record is not owned and must outlive the loader; each test keeps it on its own stack.
    ProbeRecord* FRecord;
};

// A worker against the demo site, downloading into a folder that holds an old copy.
class TLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
        local = dir.filePath("playlist.xml");
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    void Serve(const char* path, const QByteArray& bytes) { DemoSite::WriteFile(content.path(), QLatin1String(path), bytes); }
    // Starts `l` on `url` and waits until it has released itself; false on a hang.
    bool Run(TLoader* l, const QString& url, int ms = 8000)
    {
        l->URLFile = url;
        l->LocalFile = local;
        // A callback set by the test is kept, so the Stop and exception tests can install their
        // own.
        if (!l->OnDownload)
            l->OnDownload = [this](TLoader* s) {
                downloads++;
                // The file is read inside the callback, which shows it already holds the new
                // contents when OnDownload runs.
                contentsAtDownload = ReadAll(local);
                onOwnerThread = QThread::currentThread() == s->thread();
            };
        l->OnFailure = [this](TLoader* s) { failures++; error = s->ErrorText(); };
        // The QPointer becomes null once the loader deletes itself. Run returns false if that has
        // not happened within ms.
        QPointer<TLoader> alive(l);
        l->start();
        return TestEnv::WaitFor([&] { return alive.isNull(); }, ms);
    }
    void ExpectOldFileOnly()
    {
        EXPECT_EQ(ReadAll(local), "old contents");
        // Only the seeded file may remain, with no partial or temporary download beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "playlist.xml" });
    }
    // Counts the request-log lines containing "GET " followed by the path.
    int Gets(const QString& path) { return site.RequestLog().filter(QStringLiteral("GET ") + path).size(); }

    QTemporaryDir dir, content;
    DemoSite site { content.path() };
    QString local;
    int downloads = 0, failures = 0;
    bool onOwnerThread = false;
    QByteArray contentsAtDownload;
    QString error;
};
}

TEST_F(TLoaderTest, CompletedDownloadReplacesFileAndNotifiesOnceOnOwnerThread)
{
    const QByteArray body(100000, 'a');
    Serve("ovres/playlist.xml", body);
    // A 100000-byte body must arrive in full, with exactly one OnDownload on the owner thread.
    ASSERT_TRUE(Run(new TLoader, site.Url("/ovres/playlist.xml")));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(onOwnerThread);
    EXPECT_EQ(contentsAtDownload, body);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "playlist.xml" });  // no temporary left
}

// libcurl and the libraries it brings are not loaded with the program (they would delay its
// window); the first download loads them.
TEST_F(TLoaderTest, LibcurlIsLoadedByTheFirstDownloadNotAtStart)
{
    // /proc/self/maps lists every file mapped into this process, so a libcurl entry there means
    // the library is loaded.
    const auto curlMapped = [] { return ReadAll(QStringLiteral("/proc/self/maps")).contains("/libcurl"); };
    ASSERT_FALSE(curlMapped());
    Serve("ovres/playlist.xml", "<playlist/>");
    ASSERT_TRUE(Run(new TLoader, site.Url("/ovres/playlist.xml")));
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(curlMapped());
}

TEST_F(TLoaderTest, ProgressCountsHeadersAndBodyUpToTheQueriedSize)
{
    struct Case {
        const char* name;
        qint64 bodySize;
        const char* fault;
        bool sizeKnown;
    };
    const Case cases[] = {
        { "with length", 300000, "", true },
        { "without length", 5000, "nolength", false },
        { "length 0", 0, "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve("f.bin", QByteArray(c.bodySize, 'b'));
        // The "nolength" fault serves the body without a Content-Length header.
        const QString url = *c.fault ? site.FaultUrl(QLatin1String(c.fault), QStringLiteral("/f.bin")) : site.Url("/f.bin");
        ProbeRecord rec;
        downloads = 0;
        ASSERT_TRUE(Run(new ProbeLoader(&rec), url));
        EXPECT_EQ(downloads, 1);
        ASSERT_FALSE(rec.seen.isEmpty());
        // Counts must never decrease from one Progress call to the next.
        EXPECT_TRUE(std::is_sorted(rec.seen.begin(), rec.seen.end()));
        EXPECT_GT(rec.seen.last(), c.bodySize + 20);  // the status line and headers count too
        // Length 0: the size is the header block alone, still above 0.
        EXPECT_EQ(rec.maxSize, c.sizeKnown ? rec.seen.last() : -1);
        EXPECT_FALSE(rec.offThread);
    }
}

TEST_F(TLoaderTest, FailedDownloadsLeaveTheOldFileAndReportFailure)
{
    Serve("r.xml", QByteArray(200000, 'd'));
    struct Case {
        const char* name;
        const char* fault;
    };
    // The cases cover error statuses, a connection dropped after 50000 bytes, redirects to file
    // and ftp URLs (URL-encoded inside the fault path), one redirect more than the five allowed,
    // and a body that never ends.
    const Case cases[] = {
        { "404 page", "status=404" },
        { "500 page", "status=500" },
        { "reset mid-body", "drop=50000" },
        { "redirect to file://", "location=file%3A%2F%2F%2Fetc%2Fhostname" },
        { "redirect to ftp://", "location=ftp%3A%2F%2F127.0.0.1%2Fx" },
        { "six redirects", "redirect=6" },
        { "endless body over the cap", "endless" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        downloads = failures = 0;
        auto* l = new TLoader;
        // The 200000-byte file fits under the 1 MiB cap, so only the endless body trips it.
        l->Limits.MaxBodyBytes = 1 << 20;
        ASSERT_TRUE(Run(l, site.FaultUrl(QLatin1String(c.fault), QStringLiteral("/r.xml"))));
        EXPECT_EQ(downloads, 0);
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(error.isEmpty());
        ExpectOldFileOnly();
    }
}

TEST_F(TLoaderTest, OnlyHttpAndHttpsAreFetched)
{
    // A file URL is refused as a failure without any fetch, and the local file is untouched.
    ASSERT_TRUE(Run(new TLoader, QStringLiteral("file:///etc/hostname")));
    EXPECT_EQ(failures, 1);
    ExpectOldFileOnly();
}

TEST_F(TLoaderTest, UpToFiveRedirectsWithinHttpAreFollowed)
{
    Serve("new.xml", "<playlist/>");
    ASSERT_TRUE(Run(new TLoader, site.FaultUrl(QStringLiteral("redirect=5"), QStringLiteral("/new.xml"))));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(ReadAll(local), "<playlist/>");
}

TEST_F(TLoaderTest, StalledTransferTimesOut)
{
    Serve("s.xml", QByteArray(10000, 'e'));
    auto* l = new TLoader;
    // With a 300 ms stall limit the transfer must fail well inside 3 s.
    l->Limits.StallTimeoutMs = 300;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(Run(l, site.FaultUrl(QStringLiteral("stall=100"), QStringLiteral("/s.xml")), 5000));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(failures, 1);
    ExpectOldFileOnly();
}

TEST_F(TLoaderTest, StopDuringTheGetWritesNothingAndNotifiesNothing)
{
    Serve("s.xml", QByteArray(10000, 'f'));
    QPointer<TLoader> l = new TLoader;
    l->URLFile = site.FaultUrl(QStringLiteral("stall=2000"), QStringLiteral("/s.xml"));
    l->LocalFile = local;
    l->OnDownload = [this](TLoader*) { downloads++; };
    l->OnFailure = [this](TLoader*) { failures++; };
    l->start();
    // The test waits until the stalled GET has reached the server. The short sleep then makes sure
    // Stop lands in the middle of the transfer.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Gets(QStringLiteral("/fault/stall=2000/s.xml")) == 1; }, 5000));
    QThread::msleep(100);
    l->Stop();
    // After Stop the loader must still delete itself, without calling either callback.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return l.isNull(); }, 2000));
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(failures, 0);
    ExpectOldFileOnly();
}

TEST_F(TLoaderTest, StopInsideOnDownloadEndsNormally)
{
    Serve("ok.xml", "new");
    auto* l = new TLoader;
    l->OnDownload = [this](TLoader* s) {
        downloads++;
        // Stop inside OnDownload comes after the file was replaced. The download still counts
        // once, and no failure follows.
        s->Stop();
        contentsAtDownload = ReadAll(local);
    };
    ASSERT_TRUE(Run(l, site.Url("/ok.xml")));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(contentsAtDownload, "new");
}

TEST_F(TLoaderTest, ExceptionInOnDownloadEndsTheWorkerQuietly)
{
    Serve("ok.xml", "new");
    auto* l = new TLoader;
    l->OnDownload = [this](TLoader*) {
        downloads++;
        // The worker catches an exception thrown from OnDownload and still deletes itself, so Run
        // returns true, and no failure is reported.
        throw std::runtime_error("unreadable");
    };
    ASSERT_TRUE(Run(l, site.Url("/ok.xml")));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(failures, 0);
}

TEST_F(TLoaderTest, DestroyingOrStoppingAllJoinsRunningWorkers)
{
    Serve("h.xml", "x");
    QPointer<TLoader> a = new TLoader, b = new TLoader;
    for (TLoader* l : { a.data(), b.data() }) {
        l->URLFile = site.FaultUrl(QStringLiteral("hang"), QStringLiteral("/h.xml"));
        l->LocalFile = local;
        l->OnDownload = [this](TLoader*) { downloads++; };
        l->OnFailure = [this](TLoader*) { failures++; };
        l->start();
    }
    // Both workers must have reached the HEAD request on the hanging URL, which shows each sends
    // HEAD before its GET.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return site.RequestLog().filter(QStringLiteral("HEAD /fault/hang")).size() == 2; }, 5000));
    QElapsedTimer t;
    t.start();
    // Deleting a running worker must stop and join it. StopAll must then join b, leaving it
    // finished within 1 s even though the server never answers.
    delete a.data();
    TLoader::StopAll();
    EXPECT_TRUE(b->isFinished());
    EXPECT_LT(t.elapsed(), 1000);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return b.isNull(); }, 2000));
    EXPECT_EQ(downloads + failures, 0);
    ExpectOldFileOnly();
}

TEST(SizeFromHeaderLines, ContentLengthPlusHeaderBlock)
{
    const QByteArray status = "HTTP/1.1 200 OK\r\n", end = "\r\n";
    struct Case {
        const char* name;
        QByteArrayList lines;
        qint64 expected;
    };
    const QByteArray cl = "Content-Length: 10\r\n";
    // The header block here is 17 + 20 + 2 = 39 bytes, so "plain" expects 49. The header name
    // matches in any case, and the space after the colon is optional. An absent, non-numeric or
    // negative length gives -1.
    const qint64 block = status.size() + cl.size() + end.size();
    const Case cases[] = {
        { "plain", { status, cl, end }, 10 + block },
        { "any case", { status, "content-length:10\r\n", end }, 10 + status.size() + 19 + 2 },
        { "zero", { status, "Content-Length: 0\r\n", end }, status.size() + 19 + 2 },
        { "absent", { status, "Server: x\r\n", end }, -1 },
        { "not a number", { status, "Content-Length: ten\r\n", end }, -1 },
        { "negative", { status, "Content-Length: -5\r\n", end }, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeFromHeaderLines(c.lines), c.expected) << c.name;
}
