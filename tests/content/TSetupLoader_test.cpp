/*
 * Checks how TSetupLoader reports download progress and when it gives up, using a local DemoSite
 * that serves generated files. BarProbe records every call the loader makes to its progress
 * display. RunSetup starts a configured loader and waits until it has destroyed itself, counting
 * the success and failure callbacks. Fault URLs make the site omit the length or drip bytes
 * slowly, and the last test shrinks the speed window so a crawling download ends within seconds.
 */
#include "content/ISetupProgress.h"
#include "content/TSetupLoader.h"
#include "support/DemoSite.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Stands in for the progress bar: it keeps the last maximum, every position in order, and whether
// any call arrived on a thread other than the application's main thread.
struct BarProbe : ISetupProgress {
    qint64 maximum = 100;  // the bar's range before the download
    QList<qint64> positions;
    bool offThread = false;
    void SetProgressMaximum(qint64 bytes) override { maximum = bytes; Check(); }
    void SetProgressPosition(qint64 bytes) override { positions << bytes; Check(); }
    void Check() { offThread |= QThread::currentThread() != QCoreApplication::instance()->thread(); }
};

struct Outcome {
    int downloads = 0;
    int failures = 0;
};

// The callbacks capture o by reference, so they must have fired before it is returned; waiting
// until the QPointer turns null, meaning the loader has been destroyed, guarantees that order, and
// ms bounds the wait.
Outcome RunSetup(TSetupLoader* l, const QString& url, const QString& file, int ms = 8000)
{
    Outcome o;
    l->URLFile = url;
    l->LocalFile = file;
    l->OnDownload = [&o](TLoader*) { o.downloads++; };
    l->OnFailure = [&o](TLoader*) { o.failures++; };
    QPointer<TLoader> alive(l);
    l->start();
    EXPECT_TRUE(TestEnv::WaitFor([&] { return alive.isNull(); }, ms));
    return o;
}
}

TEST(TSetupLoader, DrivesTheBarToTheQueriedSize)
{
    QTemporaryDir dir, content;
    DemoSite::WriteFile(content.path(), QStringLiteral("ovs.exe"), QByteArray(400000, 's'));
    DemoSite site(content.path());
    BarProbe bar;
    auto* l = new TSetupLoader;
    l->SetProgressDisplay(&bar);
    const Outcome o = RunSetup(l, site.Url("/ovs.exe"), dir.filePath("ovs.exe"));
    EXPECT_EQ(o.downloads, 1);
    // The file is 400000 bytes, yet the maximum must exceed that, and the final position must land
    // exactly on the maximum.
    EXPECT_GT(bar.maximum, 400000);
    ASSERT_GE(bar.positions.size(), 2);
    EXPECT_EQ(bar.positions.last(), bar.maximum);
    EXPECT_FALSE(bar.offThread);
    EXPECT_EQ(QFileInfo(dir.filePath("ovs.exe")).size(), 400000);
}

TEST(TSetupLoader, WithoutSizeTheBarKeepsItsRangeAndFollowsTheBytes)
{
    QTemporaryDir dir, content;
    DemoSite::WriteFile(content.path(), QStringLiteral("ovs.exe"), QByteArray(50000, 's'));
    DemoSite site(content.path());
    BarProbe bar;
    auto* l = new TSetupLoader;
    l->SetProgressDisplay(&bar);
    // The nolength fault serves the body without a size, so the maximum keeps its initial 100
    // while the positions pass 50000.
    const Outcome o = RunSetup(l, site.FaultUrl(QStringLiteral("nolength"), QStringLiteral("/ovs.exe")), dir.filePath("ovs.exe"));
    EXPECT_EQ(o.downloads, 1);
    EXPECT_EQ(bar.maximum, 100);
    ASSERT_FALSE(bar.positions.isEmpty());
    EXPECT_GT(bar.positions.last(), 50000);
}

TEST(TSetupLoader, AllowsALargerBodyThanADocument)
{
    QTemporaryDir dir, content;
    // A body 1000 bytes over the default limit: the plain TLoader must fail on it, and a
    // TSetupLoader fetching the same URL must succeed.
    DemoSite::WriteFile(content.path(), QStringLiteral("big"), QByteArray(DownloadLimits().MaxBodyBytes + 1000, 'z'));
    DemoSite site(content.path());
    auto* doc = new TLoader;
    doc->URLFile = site.Url("/big");
    doc->LocalFile = dir.filePath("doc");
    int docFailures = 0;
    doc->OnFailure = [&](TLoader*) { docFailures++; };
    QPointer<TLoader> alive(doc);
    doc->start();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return alive.isNull(); }, 8000));
    EXPECT_EQ(docFailures, 1);
    EXPECT_EQ(RunSetup(new TSetupLoader, site.Url("/big"), dir.filePath("ovs.exe")).downloads, 1);
}

// The setup has no total deadline: a slow line that keeps its average finishes, a crawl below it
// ends (here with a 2 s window instead of a minute, so the test stays short).
TEST(TSetupLoader, EndsWhenItCrawlsBelowTheMinimumSpeed)
{
    QTemporaryDir dir, content;
    DemoSite::WriteFile(content.path(), QStringLiteral("ovs.exe"), QByteArray(40000, 's'));
    DemoSite site(content.path());
    struct Case {
        const char* name;
        const char* fault;
        bool completes;
    };
    const Case cases[] = {
        { "8 KB/s: above the minimum for more than two windows", "drip=100,chunk=800", true },
        { "1 byte/s", "drip=1000", false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* l = new TSetupLoader;
        EXPECT_EQ(l->Limits.TotalTimeoutMs, 0);
        EXPECT_EQ(l->Limits.MinBytesPerSecond, 1024);
        l->Limits.SpeedWindowSec = 2;
        // Each case writes its own file, so the existence check sees only that case's outcome; a
        // download that ends early must leave no file behind.
        const QString file = dir.filePath(QStringLiteral("ovs%1.exe").arg(n++));
        const Outcome o = RunSetup(l, site.FaultUrl(QLatin1String(c.fault), QStringLiteral("/ovs.exe")), file, 20000);
        EXPECT_EQ(o.downloads, c.completes ? 1 : 0);
        EXPECT_EQ(o.failures, c.completes ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(file), c.completes);
    }
}
