// The output callback only mixes: loading a plug-in, opening through it and freeing channels
// (files, plug-in decoders that close slowly, HTTP streams) while a tone plays never holds it up.
// Runs on SDL's disk driver, in a process of its own (ctest runs each test so).
#include "AudioTestKit.h"
#include "audio/Engine.h"
#include "support/DemoSite.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace AudioTestKit;

TEST(MixCallback, NeverWaitsForOpensFreesOrPlugins)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.path() + "/out.raw").toLocal8Bit().constData(), 1);
    // No plug-ins at set-up: the slow one is loaded while the tone plays.
    PluginFolder = dir.path();
    InitHook = &InitBassFX;
    InitBass(nullptr, true);
    ASSERT_EQ(Driver(), "disk") << "the output was opened before on another driver";

    const QString tone = Tone(dir.path(), "tone.wav", 440, 8.0);
    const QString slow = dir.path() + "/a.slowtone";
    ASSERT_TRUE(WriteAll(slow, "SLOWTONE"));
    ASSERT_TRUE(DemoSite::MakeAudio(dir.path() + "/net.mp3", 3.0));
    DemoSite site(dir.path());
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();

    const HSTREAM music = BASS_StreamCreateFile(FALSE, tone.toUtf8().constData(), 0, 0, 0);
    ASSERT_NE(music, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(music, FALSE));
    QTest::qWait(200);
    Engine::Get().ResetStats();

    const QByteArray plugin = (TestEnv::BuildDir() + "/tests/plugins/bassslowtest.so").toUtf8();
    QElapsedTimer t;
    t.start();
    ASSERT_NE(BASS_PluginLoad(plugin.constData(), 0), 0u) << BASS_ErrorGetCode();
    EXPECT_GE(t.elapsed(), 140);  // the library really is slow to load
    int opened = 0;
    for (int round = 0; round < 4; ++round) {
        // A slow plug-in open, a slow plug-in close, a file and an HTTP stream, each freed while
        // playing.
        const HSTREAM a = BASS_StreamCreateFile(FALSE, slow.toUtf8().constData(), 0, 0, 0);
        const HSTREAM b = BASS_StreamCreateFile(FALSE, tone.toUtf8().constData(), 0, 0, 0);
        const HSTREAM c = BASS_StreamCreateURL(site.Url("/net.mp3").toUtf8().constData(), 0, 0, nullptr, nullptr);
        for (HSTREAM h : {a, b, c}) {
            EXPECT_NE(h, 0u);
            opened += h != 0;
            BASS_ChannelPlay(h, FALSE);
        }
        QTest::qWait(120);
        for (HSTREAM h : {a, b, c})
            BASS_StreamFree(h);
    }
    // The reaper closes the slow decoders meanwhile; long enough for a few dozen output periods
    // of 93 ms in all.
    QTest::qWait(1200);
    const Engine::MixStats s = Engine::Get().Stats();
    std::printf("callbacks %llu, longest %.3f ms, mean %.3f ms, over 2 ms: %llu\n",
                static_cast<unsigned long long>(s.calls), s.maxNs / 1e6, s.calls ? s.totalNs / 1e6 / s.calls : 0.0,
                static_cast<unsigned long long>(s.over2ms));
    EXPECT_EQ(opened, 12);
    EXPECT_GT(s.calls, 20u);
    // Each slow step takes 150 ms: a callback that waited for one would show it. The bounds leave
    // room for a busy machine that preempts the audio thread now and then.
    EXPECT_LT(s.maxNs, 50'000'000u * TestEnv::Slowdown());
    // At most 5 % of the callbacks above 2 ms. A sanitizer's own cost per callback comes near
    // that much on a busy machine (ThreadSanitizer's is about 2 ms), so there only the bound
    // above holds.
    if (TestEnv::Slowdown() == 1) {
        EXPECT_LE(s.over2ms * 20, s.calls);
    }
    EXPECT_EQ(BASS_ChannelIsActive(music), DWORD(BASS_ACTIVE_PLAYING));
    BASS_StreamFree(music);
    FreeBass();
}
