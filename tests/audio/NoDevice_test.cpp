// No sound output at start: the listener is told once, the program plays silently, and the next
// Play uses a sound server that has started since. The server is a real PulseAudio with a null
// sink on a private socket. Runs in a process of its own (ctest runs each test so).
#include "AudioTestKit.h"
#include "support/Require.h"
#include "audio/Engine.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace AudioTestKit;

TEST(NoDevice, ToldOnceThenTheNextPlayFindsTheServer)
{
    const QString pulse = Tool("pulseaudio");
    if (pulse.isEmpty())
        ORV_MISSING_COMPONENT("pulseaudio is not installed");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.path() + "/native";
    // Only PulseAudio may be used, and its server is not there yet.
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit().constData(), 1);
    setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);
    PluginFolder = dir.path();
    InitHook = &InitBassFX;
    InitBass(nullptr, true);
    ASSERT_TRUE(Engine::Get().SilentFallback()) << "a sound server answered before the test started one";
    EXPECT_EQ(Driver(), "dummy");

    QStringList messages;
    auto player = std::make_unique<TBassSimpleFX>(nullptr);
    player->OnMessage = [&](const QString& text, const QString&) { messages << text; };
    const QString tone = Tone(dir.path(), "tone.wav", 440, 3.0);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return !messages.isEmpty(); }, 2000));
    EXPECT_EQ(messages, QStringList({QString("BASS.DLL not Loaded!\rBASS_ERROR_DRIVER (3)")}));
    // The program goes on, silently.
    player->Play(tone);
    EXPECT_EQ(player->Status(), 1);
    EXPECT_EQ(Driver(), "dummy");
    ASSERT_TRUE(TestEnv::WaitFor([&] { return player->SecondsPosition() > 0.2; }, 3000));

    // The sound server starts; the next Play finds it.
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    server.setProcessEnvironment(env);
    server.start(pulse, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                         "-L", "module-null-sink sink_name=test",
                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    ASSERT_TRUE(server.waitForStarted(5000));
    if (!TestEnv::WaitFor([&] { return QFileInfo::exists(socket) || server.state() == QProcess::NotRunning; }, 10000)
        || server.state() == QProcess::NotRunning)
        ORV_MISSING_COMPONENT("pulseaudio did not start: " + server.readAll().toStdString());
    QTest::qWait(300);
    player->Play(tone);
    EXPECT_EQ(Driver(), "pulseaudio");
    EXPECT_FALSE(Engine::Get().SilentFallback());
    EXPECT_EQ(player->Status(), 1);
    const double at = player->SecondsPosition();
    EXPECT_TRUE(TestEnv::WaitFor([&] { return player->SecondsPosition() > at + 0.3; }, 3000));

    // Told once: another player says nothing.
    {
        TBassSimpleFX second(nullptr);
        second.OnMessage = [&](const QString& text, const QString&) { messages << text; };
        QTest::qWait(200);
    }
    EXPECT_EQ(messages.size(), 1);

    player.reset();
    FreeBass();
    server.terminate();
    server.waitForFinished(5000);
}

// SDL and the libraries it brings are not loaded with the program (they would delay its window);
// starting the sound layer loads them.
TEST(NoDevice, SdlIsLoadedWhenTheSoundLayerStartsNotWithTheProgram)
{
    const auto sdlMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libSDL2");
    };
    ASSERT_FALSE(sdlMapped());
    SetUpLayer();
    EXPECT_EQ(Driver(), "dummy");
    EXPECT_TRUE(sdlMapped());
}
