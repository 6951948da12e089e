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
struct BarProbe : ISetupProgress {
    qint64 maximum = 100;  // the bar's range before the download
    QList<qint64> positions;
    bool offThread = false;
    void SetProgressMaximum(qint64 bytes) override { maximum = bytes; Check(); }
    void SetProgressPosition(qint64 bytes) override { positions << bytes; Check(); }
    void Check() { offThread |= QThread::currentThread() != qApp->thread(); }
};

struct Outcome {
    int downloads = 0;
    int failures = 0;
};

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
    const Outcome o = RunSetup(l, site.FaultUrl(QStringLiteral("nolength"), QStringLiteral("/ovs.exe")), dir.filePath("ovs.exe"));
    EXPECT_EQ(o.downloads, 1);
    EXPECT_EQ(bar.maximum, 100);
    ASSERT_FALSE(bar.positions.isEmpty());
    EXPECT_GT(bar.positions.last(), 50000);
}

TEST(TSetupLoader, AllowsALargerBodyThanADocument)
{
    QTemporaryDir dir, content;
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
