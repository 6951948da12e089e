// The demo site's SNTP responder, queried by chronyd in its "-Q" mode (it prints the offset
// of the server's time and never touches the system clock).
#include "support/DemoSite.h"
#include "ToolRun.h"
#include "support/Require.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Outcome of one chronyd query; a run in which chronyd printed no offset line stays unanswered
// with offset 0.
struct Query {
    bool answered = false;
    double offsetSec = 0;   // server time minus system time
    // Wall time of the whole chronyd run in milliseconds, taken from the tool result, so a delayed
    // reply shows up here.
    qint64 ms = 0;
};

// Runs chronyd once against the local responder, with every setting given on the command line and
// "-f /dev/null" as the config file, then reads the offset from its output. The process limit is
// chronyd's own "-t" limit plus ten seconds, so chronyd normally gives up first; with the default
// of 2 that is 12000 ms.
Query AskChrony(quint16 port, int timeoutSec = 2)
{
    // Holds the pidfile, so parallel runs do not share one.
    QTemporaryDir tmp;
    const ToolResult r = RunTool("chronyd", {"-Q", "-t", QString::number(timeoutSec), "-f", "/dev/null", "-L", "0",
                                             QString("server 127.0.0.1 port %1 iburst maxsamples 1").arg(port),
                                             "pidfile " + tmp.filePath("chronyd.pid"), "cmdport 0"},
                                 (timeoutSec + 10) * 1000);
    Query q;
    q.ms = r.ms;
    // Both streams are searched because the line may appear on either; no match means chronyd did
    // not take a reply.
    const auto m = QRegularExpression("System clock wrong by (-?[0-9.]+) seconds").match(QString::fromUtf8(r.out + r.err));
    if (m.hasMatch()) {
        q.answered = true;
        q.offsetSec = m.captured(1).toDouble();   // "wrong by X": the server is X ahead
    }
    return q;
}

// Options for a demo site with its SNTP responder switched on.
DemoSite::Options WithSntp()
{
    DemoSite::Options o;
    o.sntp = true;
    return o;
}

class SntpResponderTest : public ::testing::Test {
protected:
    // Every test needs a running site with a nonzero SNTP port; the asserts stop the test before
    // any query otherwise.
    void SetUp() override
    {
        ORV_REQUIRE_PROGRAM("chronyd");
        Site = std::make_unique<DemoSite>(Dir.path(), WithSntp());
        ASSERT_TRUE(Site->IsRunning()) << Site->Error().toStdString();
        ASSERT_NE(Site->SntpPort(), 0);
    }
    QTemporaryDir Dir;
    std::unique_ptr<DemoSite> Site;
};
}

TEST_F(SntpResponderTest, ServesTheSystemTime)
{
    const Query q = AskChrony(Site->SntpPort());
    ASSERT_TRUE(q.answered);
    // An unshifted responder should match the local clock to within 50 ms.
    EXPECT_NEAR(q.offsetSec, 0, 0.05);
    EXPECT_TRUE(Site->RequestLog().contains("SNTP"));
}

TEST_F(SntpResponderTest, ShiftsTheTimeSoTheNextHourStartsWhenAsked)
{
    ASSERT_TRUE(Site->SetSntpNextHourIn(30));
    const Query q = AskChrony(Site->SntpPort());
    ASSERT_TRUE(q.answered);
    // Reconstructs the time the responder served. If it served 12:59:30, fmod gives 3570 and
    // toNextHour is 30.
    const double served = double(QDateTime::currentMSecsSinceEpoch()) / 1000 + q.offsetSec;
    const double toNextHour = 3600 - std::fmod(served, 3600.0);
    EXPECT_NEAR(toNextHour, 30, 2);
    // -5000000 ms is -5000 s, checked to 0.1 s.
    ASSERT_TRUE(Site->SetSntpOffsetMs(-5000000));
    EXPECT_NEAR(AskChrony(Site->SntpPort()).offsetSec, -5000, 0.1);
    // The shift is added to the offset already set, so -5000 s plus 60 s gives -4940 s.
    ASSERT_EQ(Site->Get("/control/sntp?shift-ms=60000").first, 200);  // on from where it stands
    EXPECT_NEAR(AskChrony(Site->SntpPort()).offsetSec, -4940, 0.1);
}

TEST_F(SntpResponderTest, DelayedAnswerStillCounts)
{
    ASSERT_TRUE(Site->SetSntpFault("delay=1200"));
    // A 4 s chronyd limit leaves room for the 1.2 s delay, and the run time of at least 1200 ms
    // shows the delay was applied.
    const Query q = AskChrony(Site->SntpPort(), 4);
    EXPECT_TRUE(q.answered);
    EXPECT_GE(q.ms, 1200);
}

class SntpFaultTest : public SntpResponderTest, public ::testing::WithParamInterface<const char*> {};

// After each fault, clearing the faults must bring answers back, which shows the fault alone
// caused the rejection.
TEST_P(SntpFaultTest, ChronyRejectsTheReply)
{
    ASSERT_TRUE(Site->SetSntpFault(GetParam()));
    EXPECT_FALSE(AskChrony(Site->SntpPort()).answered);
    ASSERT_TRUE(Site->ClearFaults());
    EXPECT_TRUE(AskChrony(Site->SntpPort()).answered);
}

// The lambda turns each fault name into the name of its test case.
INSTANTIATE_TEST_SUITE_P(Faults, SntpFaultTest,
                         ::testing::Values("drop", "short", "zero", "kod", "mode", "origin", "unsync",
                                           "version"),
                         [](const auto& info) { return std::string(info.param); });

// A fault set in the start options is active from the first query, and an unknown fault name is
// refused at run time.
TEST(SntpResponderStart, FaultFromTheCommandLine)
{
    ORV_REQUIRE_PROGRAM("chronyd");
    QTemporaryDir dir;
    DemoSite::Options o = WithSntp();
    o.sntpFault = "drop";
    DemoSite site(dir.path(), o);
    ASSERT_TRUE(site.IsRunning());
    EXPECT_FALSE(AskChrony(site.SntpPort()).answered);
    EXPECT_FALSE(site.SetSntpFault("no-such-fault"));
}
