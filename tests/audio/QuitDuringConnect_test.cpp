// Quitting while a station's name is being looked up by a resolver that never answers: the
// program ends at once. The resolver is real: a private resolv.conf, in a mount namespace of the
// child process, names a UDP socket of this test that reads queries and never replies.
#include "AudioTestKit.h"
#include "support/Require.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <cstdio>
#include <iostream>

using namespace AudioTestKit;

namespace {
const char* kStation = "http://radio.orvanta-test.example:8000/live";
}

// The child: the program's quit path with a connect pending (player destroyed, layer closed).
// Disabled on its own: ProcessEndsAtOnce runs it in a child process.
TEST(QuitDuringConnect, DISABLED_Child)
{
    SetUpLayer();
    auto player = std::make_unique<TBassSimpleFX>(nullptr);
    QStringList events;
    player->OnStreamError = [&](TBassSimple*) { events << "error"; };
    player->OnPlay = [&](TBassSimple*) { events << "play"; };
    player->Play(kStation);
    QTest::qWait(500);
    std::cout << "OPENING=" << player->Opening() << " EVENTS=" << events.join(',').toStdString() << std::endl;
    std::cout << "QUITTING" << std::endl;
    player.reset();
    FreeBass();
}

TEST(QuitDuringConnect, ProcessEndsAtOnce)
{
    QUdpSocket silent;  // the name server that never answers
    if (!silent.bind(QHostAddress("127.0.0.77"), 53))
        ORV_MISSING_COMPONENT("a UDP socket on 127.0.0.77:53 (root): " + silent.errorString().toStdString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conf = dir.path() + "/resolv.conf";
    ASSERT_TRUE(WriteAll(conf, "nameserver 127.0.0.77\noptions timeout:30 attempts:2\n"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORV_QUIT_CHILD", "1");
    env.insert("SDL_AUDIODRIVER", "dummy");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start("unshare", {"-m", "sh", "-c", "mount --bind \"$1\" /etc/resolv.conf && exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=QuitDuringConnect.DISABLED_Child",
                            "sh", conf, QCoreApplication::applicationFilePath()});
    if (!child.waitForStarted(5000))
        ORV_MISSING_COMPONENT("unshare could not start");
    QByteArray out;
    QElapsedTimer quitting;
    const bool asked = TestEnv::WaitFor(
        [&] {
            out += child.readAllStandardOutput();
            if (out.contains("QUITTING") && !quitting.isValid())
                quitting.start();
            return quitting.isValid() || child.state() == QProcess::NotRunning;
        },
        20000);
    if (!quitting.isValid()) {
        const QByteArray err = child.readAllStandardError();
        if (err.contains("unshare") || err.contains("mount"))
            ORV_MISSING_COMPONENT("a mount namespace: " + err.toStdString());
        FAIL() << "the child did not get to quit: " << out.toStdString() << err.toStdString();
    }
    ASSERT_TRUE(asked);
    const bool ended = child.waitForFinished(10000);
    const qint64 ms = quitting.elapsed();
    out += child.readAllStandardOutput();
    ASSERT_TRUE(ended) << "still running after 10 s";
    std::printf("quit took %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(ms, 1000 * TestEnv::Slowdown()) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    // The lookup really was pending on the silent server when the player was told to quit.
    EXPECT_TRUE(out.contains("OPENING=1 EVENTS=\n")) << out.toStdString();
    EXPECT_TRUE(silent.hasPendingDatagrams());
}
