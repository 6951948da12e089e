#include "LoopbackHttp.h"
#include "content/ISetupProgress.h"
#include "content/TSetupLoader.h"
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
    LoopbackHttp http;
    QTemporaryDir dir;
    const LoopbackReply reply = LoopbackReply::Ok(QByteArray(400000, 's'));
    http.Route("/ovs.exe", reply);
    BarProbe bar;
    auto* l = new TSetupLoader;
    l->SetProgressDisplay(&bar);
    const Outcome o = RunSetup(l, http.Url("/ovs.exe"), dir.filePath("ovs.exe"));
    EXPECT_EQ(o.downloads, 1);
    EXPECT_EQ(bar.maximum, reply.Wire().size());
    ASSERT_GE(bar.positions.size(), 2);
    EXPECT_EQ(bar.positions.last(), bar.maximum);
    EXPECT_FALSE(bar.offThread);
    EXPECT_EQ(QFileInfo(dir.filePath("ovs.exe")).size(), 400000);
}

TEST(TSetupLoader, WithoutSizeTheBarKeepsItsRangeAndFollowsTheBytes)
{
    LoopbackHttp http;
    QTemporaryDir dir;
    const LoopbackReply reply = LoopbackReply::Ok(QByteArray(50000, 's'), false);
    http.Route("/ovs.exe", reply);
    BarProbe bar;
    auto* l = new TSetupLoader;
    l->SetProgressDisplay(&bar);
    const Outcome o = RunSetup(l, http.Url("/ovs.exe"), dir.filePath("ovs.exe"));
    EXPECT_EQ(o.downloads, 1);
    EXPECT_EQ(bar.maximum, 100);
    ASSERT_FALSE(bar.positions.isEmpty());
    EXPECT_EQ(bar.positions.last(), reply.Wire().size());
}

TEST(TSetupLoader, AllowsALargerBodyThanADocument)
{
    LoopbackHttp http;
    QTemporaryDir dir;
    const QByteArray big(DownloadLimits().MaxBodyBytes + 1000, 'z');
    http.Route("/big", LoopbackReply::Ok(big));
    auto* doc = new TLoader;
    doc->URLFile = http.Url("/big");
    doc->LocalFile = dir.filePath("doc");
    int docFailures = 0;
    doc->OnFailure = [&](TLoader*) { docFailures++; };
    QPointer<TLoader> alive(doc);
    doc->start();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return alive.isNull(); }, 8000));
    EXPECT_EQ(docFailures, 1);
    EXPECT_EQ(RunSetup(new TSetupLoader, http.Url("/big"), dir.filePath("ovs.exe")).downloads, 1);
}
