// Desktop notifications against a recording notification server on a private session bus.
#include "platform/DesktopNotifier.h"

#include "support/NotifyRecorder.h"
#include "support/Require.h"
#include "support/SessionBus.h"
#include "support/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Each test gets its own private session bus with a recording notification server; both must be
// running, or the needed tools present, before a test body runs.
class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString missing;
        ORV_REQUIRE_COMPONENT(missing.toStdString(), SessionBus::HaveTools({"dbus-daemon", "/usr/bin/python3"}, &missing));
        ASSERT_TRUE(bus.IsRunning()) << bus.Error().toStdString();
        ASSERT_TRUE(notices.Start(bus)) << notices.Error().toStdString();
    }

    // The calls the server has recorded so far.
    QList<QJsonObject> Calls() { return notices.Calls(); }

    // Waits up to 10 s until at least `n` calls have been recorded.
    bool WaitForCalls(qsizetype n) { return TestEnv::WaitFor([&] { return Calls().size() >= n; }, 10000); }

    SessionBus bus;
    NotifyRecorder notices;
};

TEST_F(DesktopNotifierTest, EachBubbleReplacesTheLastOne)
{
    DesktopNotifier n(bus.Connect(QStringLiteral("notify")));
    n.SetAppIcon(QStringLiteral("orvanta"));
    // A 4x4 image with a row stride of 16 bytes, 4 bytes per pixel, so its data is 16 × 4 = 64
    // bytes.
    NotifyImage emblem;
    emblem.Width = emblem.Height = 4;
    emblem.RowStride = 16;
    emblem.Data = QByteArray(64, '\x7f');
    n.SetImage(emblem);

    n.Show(QStringLiteral("Радио Тест"), QStringLiteral("Первая песня"));
    ASSERT_TRUE(WaitForCalls(1));
    // The second Show must wait until the first reply has set LastId, otherwise it could not name
    // the bubble it replaces.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return n.LastId() != 0; }, 5000));
    n.Show(QStringLiteral("Радио Тест"), QStringLiteral("Вторая песня"));
    ASSERT_TRUE(WaitForCalls(2));
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0]["app_name"].toString(), "Orvanta");
    EXPECT_EQ(calls[0]["app_icon"].toString(), "orvanta");
    EXPECT_EQ(calls[0]["summary"].toString(), QStringLiteral("Радио Тест"));
    EXPECT_EQ(calls[0]["body"].toString(), QStringLiteral("Первая песня"));
    EXPECT_EQ(calls[0]["replaces_id"].toInt(), 0);
    // The recorder reports the image as width, height and byte count: 4, 4 and 64.
    EXPECT_EQ(calls[0]["image"].toVariant().toList(), (QVariantList{4, 4, 64}));
    EXPECT_TRUE(calls[0]["hints"].toVariant().toStringList().contains("desktop-entry"));
    // The second one names the first, and the server keeps the bubble.
    EXPECT_EQ(calls[1]["replaces_id"].toInt(), calls[0]["id"].toInt());
    EXPECT_EQ(calls[1]["id"].toInt(), calls[0]["id"].toInt());
    EXPECT_EQ(calls[1]["body"].toString(), QStringLiteral("Вторая песня"));
}

// Five calls made back to back end up as two on the server: the first one and the newest one.
TEST_F(DesktopNotifierTest, ChangesWhileTheServerIsBusyCollapseToTheNewest)
{
    DesktopNotifier n(bus.Connect(QStringLiteral("notify")));
    // Sent one after the other before any answer: the first goes out, the middle ones are
    // superseded, the newest goes out once the first is answered, replacing it.
    for (int i = 1; i <= 5; ++i)
        n.Show(QStringLiteral("Станция"), QStringLiteral("Песня %1").arg(i));
    ASSERT_TRUE(WaitForCalls(2));
    // A further 300 ms lets any stray third call arrive before the count is checked.
    TestEnv::WaitFor([] { return false; }, 300);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0]["body"].toString(), QStringLiteral("Песня 1"));
    EXPECT_EQ(calls[1]["body"].toString(), QStringLiteral("Песня 5"));
    EXPECT_EQ(calls[1]["replaces_id"].toInt(), calls[0]["id"].toInt());
    // No image was set in this test, so none is sent.
    EXPECT_EQ(calls[0]["image"], QJsonValue());
}

// With no notification server, each Show still ends in an Answered signal carrying id 0, and
// LastId stays 0.
TEST(DesktopNotifierNoServer, ShowsNothingAndStaysQuiet)
{
    SessionBus bus;
    ORV_REQUIRE_COMPONENT(bus.Error().toStdString(), bus.IsRunning());
    DesktopNotifier n(bus.Connect(QStringLiteral("notify")));
    QList<quint32> answers;
    QObject::connect(&n, &DesktopNotifier::Answered, [&](quint32 id) { answers << id; });
    n.Show(QStringLiteral("a"), QStringLiteral("b"));
    n.Show(QStringLiteral("a"), QStringLiteral("c"));
    // Allows up to 15 s for both calls to fail and be answered.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return answers.size() == 2; }, 15000));
    EXPECT_EQ(answers, (QList<quint32>{0, 0}));
    EXPECT_EQ(n.LastId(), 0u);
}

}  // namespace
