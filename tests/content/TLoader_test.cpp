#include "LoopbackHttp.h"
#include "support/TestEnv.h"
#include "content/TLoader.h"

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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Records what the worker reports, and on which thread.
struct ProbeRecord {
    QList<qint64> seen;      // CurrentBytes at each Progress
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
        FRecord->offThread |= QThread::currentThread() != thread();
    }
    ProbeRecord* FRecord;
};

class TLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        local = dir.filePath("playlist.xml");
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    // Starts `l` on `path` and waits until it has released itself; false on a hang.
    bool Run(TLoader* l, const QByteArray& path, int ms = 8000)
    {
        if (l->URLFile.isEmpty())
            l->URLFile = http.Url(QString::fromLatin1(path));
        l->LocalFile = local;
        if (!l->OnDownload)
            l->OnDownload = [this](TLoader* s) {
                downloads++;
                contentsAtDownload = ReadAll(local);
                onOwnerThread = QThread::currentThread() == s->thread();
            };
        l->OnFailure = [this](TLoader* s) { failures++; error = s->ErrorText(); };
        QPointer<TLoader> alive(l);
        l->start();
        return TestEnv::WaitFor([&] { return alive.isNull(); }, ms);
    }
    void ExpectOldFileOnly()
    {
        EXPECT_EQ(ReadAll(local), "old contents");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "playlist.xml" });
    }

    QTemporaryDir dir;
    QString local;
    LoopbackHttp http;
    int downloads = 0, failures = 0;
    bool onOwnerThread = false;
    QByteArray contentsAtDownload;
    QString error;
};
}

TEST_F(TLoaderTest, CompletedDownloadReplacesFileAndNotifiesOnceOnOwnerThread)
{
    const QByteArray body(100000, 'a');
    http.Route("/ovres/playlist.xml", LoopbackReply::Ok(body));
    ASSERT_TRUE(Run(new TLoader, "/ovres/playlist.xml"));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(onOwnerThread);
    EXPECT_EQ(contentsAtDownload, body);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "playlist.xml" });  // no temporary left
}

TEST_F(TLoaderTest, ProgressCountsHeadersAndBodyUpToTheQueriedSize)
{
    struct Case {
        const char* name;
        LoopbackReply reply;
        bool sizeKnown;
    };
    const Case cases[] = {
        { "with length", LoopbackReply::Ok(QByteArray(300000, 'b')), true },
        { "without length", LoopbackReply::Ok(QByteArray(5000, 'c'), false), false },
        { "length 0", LoopbackReply::Ok(QByteArray()), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.Route("/f", c.reply);
        ProbeRecord rec;
        downloads = 0;
        ASSERT_TRUE(Run(new ProbeLoader(&rec), "/f"));
        EXPECT_EQ(downloads, 1);
        const qint64 wire = c.reply.Wire().size();
        // Length 0: the size is the header block alone, still above 0.
        EXPECT_EQ(rec.maxSize, c.sizeKnown ? wire : -1);
        ASSERT_FALSE(rec.seen.isEmpty());
        EXPECT_TRUE(std::is_sorted(rec.seen.begin(), rec.seen.end()));
        EXPECT_EQ(rec.seen.last(), wire);
        EXPECT_FALSE(rec.offThread);
    }
}

TEST_F(TLoaderTest, FailedDownloadsLeaveTheOldFileAndReportFailure)
{
    struct Case {
        const char* name;
        LoopbackReply reply;
    };
    LoopbackReply reset = LoopbackReply::Ok(QByteArray(200000, 'd'));
    reset.sendBytes = 50000;  // the connection ends mid-body
    LoopbackReply toFile = LoopbackReply::Status(302, "Location: file:///etc/hostname\r\n");
    LoopbackReply loop = LoopbackReply::Status(302, "Location: /r\r\n");
    LoopbackReply endless = LoopbackReply::Ok({}, false);
    endless.endless = true;
    const Case cases[] = {
        { "404 page", LoopbackReply::Status(404) },
        { "500 page", LoopbackReply::Status(500) },
        { "reset mid-body", reset },
        { "redirect to file://", toFile },
        { "endless redirects", loop },
        { "endless body over the cap", endless },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.Route("/r", c.reply);
        downloads = failures = 0;
        auto* l = new TLoader;
        l->Limits.MaxBodyBytes = 1 << 20;
        ASSERT_TRUE(Run(l, "/r"));
        EXPECT_EQ(downloads, 0);
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(error.isEmpty());
        ExpectOldFileOnly();
    }
}

TEST_F(TLoaderTest, OnlyHttpAndHttpsAreFetched)
{
    auto* l = new TLoader;
    l->URLFile = QStringLiteral("file:///etc/hostname");
    ASSERT_TRUE(Run(l, {}));
    EXPECT_EQ(failures, 1);
    ExpectOldFileOnly();
}

TEST_F(TLoaderTest, RedirectWithinHttpIsFollowed)
{
    http.Route("/old", LoopbackReply::Status(301, "Location: /new\r\n"));
    http.Route("/new", LoopbackReply::Ok("<playlist/>"));
    ASSERT_TRUE(Run(new TLoader, "/old"));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(ReadAll(local), "<playlist/>");
}

TEST_F(TLoaderTest, StalledTransferTimesOut)
{
    LoopbackReply stall = LoopbackReply::Ok(QByteArray(10000, 'e'));
    stall.sendBytes = 100;
    stall.keepOpen = true;
    http.Route("/s", stall);
    auto* l = new TLoader;
    l->Limits.StallTimeoutMs = 300;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(Run(l, "/s", 5000));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(failures, 1);
    ExpectOldFileOnly();
}

TEST_F(TLoaderTest, StopDuringTheGetWritesNothingAndNotifiesNothing)
{
    LoopbackReply stall = LoopbackReply::Ok(QByteArray(10000, 'f'));
    stall.sendBytes = 2000;
    stall.keepOpen = true;
    http.Route("/s", stall);
    QPointer<TLoader> l = new TLoader;
    l->URLFile = http.Url("/s");
    l->LocalFile = local;
    l->OnDownload = [this](TLoader*) { downloads++; };
    l->OnFailure = [this](TLoader*) { failures++; };
    l->start();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return http.Requests("GET") == 1; }, 5000));
    QThread::msleep(100);
    l->Stop();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return l.isNull(); }, 2000));
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(failures, 0);
    ExpectOldFileOnly();
}

TEST_F(TLoaderTest, StopInsideOnDownloadEndsNormally)
{
    http.Route("/ok", LoopbackReply::Ok("new"));
    auto* l = new TLoader;
    l->OnDownload = [this](TLoader* s) {
        downloads++;
        s->Stop();
        contentsAtDownload = ReadAll(local);
    };
    ASSERT_TRUE(Run(l, "/ok"));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(contentsAtDownload, "new");
}

TEST_F(TLoaderTest, ExceptionInOnDownloadEndsTheWorkerQuietly)
{
    http.Route("/ok", LoopbackReply::Ok("new"));
    auto* l = new TLoader;
    l->OnDownload = [this](TLoader*) {
        downloads++;
        throw std::runtime_error("unreadable");
    };
    ASSERT_TRUE(Run(l, "/ok"));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(failures, 0);
}

TEST_F(TLoaderTest, DestroyingOrStoppingAllJoinsRunningWorkers)
{
    LoopbackReply hang;
    hang.hang = true;
    http.Route("/h", hang);
    QPointer<TLoader> a = new TLoader, b = new TLoader;
    for (TLoader* l : { a.data(), b.data() }) {
        l->URLFile = http.Url("/h");
        l->LocalFile = local;
        l->OnDownload = [this](TLoader*) { downloads++; };
        l->OnFailure = [this](TLoader*) { failures++; };
        l->start();
    }
    ASSERT_TRUE(TestEnv::WaitFor([&] { return http.Requests("HEAD") == 2; }, 5000));
    QElapsedTimer t;
    t.start();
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
