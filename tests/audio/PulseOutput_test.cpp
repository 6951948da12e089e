// Our PulseAudio output against a real server with a null sink: a track plays to its end, the
// stream is corked while nothing plays and uncorked by the next Play, a sound played after a
// stop is heard whole from its first frame, and positions trail the mixer by what the server
// holds. Each test needs its own process (ctest runs them so).
#include "AudioTestKit.h"
#include "audio/Engine.h"
#include "support/PulseServer.h"
#include "support/Require.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

using namespace AudioTestKit;

namespace {
class PulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORV_REQUIRE_COMPONENT("pulseaudio, pactl and parec", PulseServer::Installed());
        ORV_REQUIRE_COMPONENT("a process of its own (run this test alone)", !BassInitialized);
        ASSERT_TRUE(dir.isValid());
        if (!server.Start())
            ORV_MISSING_COMPONENT(server.Error().toStdString());
        // No SDL driver asked for: the layer chooses our own output on the server.
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("ORV_AUDIO_OUTPUT");
        PluginFolder = TestEnv::ProgramDir();
        InitHook = &InitBassFX;
        InitBass(nullptr, false);
        ASSERT_EQ(Engine::Get().OutputName(), "pulse");
        pulse = Engine::Get().Pulse();
        ASSERT_TRUE(pulse);
        rate = Engine::Get().OutRate();
    }
    void TearDown() override
    {
        pulse.reset();
        FreeBass();
    }
    double Position(HSTREAM h) const
    {
        return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
    }
    QString Corked() const { return server.Corked(pulse->SinkInputIndex()); }
    // A tone channel whose end (as heard) is counted in `ends`.
    HSTREAM Open(double seconds)
    {
        const QString tone = Tone(dir.path(), QString("tone%1.wav").arg(seconds), 1000, seconds);
        const HSTREAM h = tone.isEmpty() ? 0 : BASS_StreamCreateFile(FALSE, tone.toUtf8().constData(), 0, 0, 0);
        if (h)
            BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &CountEnd, &ends);
        return h;
    }
    static void CountEnd(HSYNC, DWORD, DWORD, void* user) { ++*static_cast<std::atomic<int>*>(user); }
    // Plays `h` until its end is heard.
    bool PlayToEnd(HSTREAM h, bool restart, const std::function<void()>& meanwhile = {})
    {
        const int before = ends.load();
        if (!BASS_ChannelPlay(h, restart))
            return false;
        return TestEnv::WaitFor([&] {
            if (meanwhile)
                meanwhile();
            return ends.load() > before;
        }, 10000);
    }

    QTemporaryDir dir;
    PulseServer server;
    std::shared_ptr<PulseOutput> pulse;
    int rate = 44100;
    std::atomic<int> ends{0};
};

// Lengths in seconds of the stretches of sound in a raw stereo float capture; a gap of 50 ms or
// more of silence ends a stretch.
std::vector<double> Stretches(const QByteArray& raw, int rate)
{
    const auto* s = reinterpret_cast<const float*>(raw.constData());
    const qsizetype frames = raw.size() / 8;
    std::vector<double> out;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < frames; ++i) {
        if (std::fabs(s[2 * i]) < 1e-3f && std::fabs(s[2 * i + 1]) < 1e-3f)
            continue;
        if (first >= 0 && i - last > rate / 20) {
            out.push_back(double(last + 1 - first) / rate);
            first = -1;
        }
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        out.push_back(double(last + 1 - first) / rate);
    return out;
}

// Seconds of the recording that are not silence.
double SoundSeconds(const QByteArray& raw, int rate)
{
    const auto* s = reinterpret_cast<const float*>(raw.constData());
    qsizetype sound = 0;
    for (qsizetype i = 0; i < raw.size() / 8; ++i)
        sound += std::fabs(s[2 * i]) >= 1e-3f || std::fabs(s[2 * i + 1]) >= 1e-3f;
    return double(sound) / rate;
}
}

TEST_F(PulseOutputTest, TrackPlaysToItsEndThenTheStreamIsCorked)
{
    // Nothing is sent to the server before the first Play.
    EXPECT_EQ(Corked(), "yes");
    const HSTREAM h = Open(1.5);
    ASSERT_NE(h, 0u);
    double last = 0;
    bool ordered = true;
    bool running = false;  // the server plays the stream (it is uncorked with its first block)
    ASSERT_TRUE(PlayToEnd(h, false, [&] {
        const double p = Position(h);
        ordered = ordered && p >= last;
        last = p;
        running = running || Corked() == "no";
    }));
    EXPECT_TRUE(running);
    EXPECT_TRUE(ordered);
    EXPECT_GT(last, 1.0);
    EXPECT_NEAR(Position(h), 1.5, 0.01);
    // A second without anything playing: corked.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Corked() == "yes"; }, 10000));
    EXPECT_FALSE(Engine::Get().DeviceOpen());
    BASS_StreamFree(h);
}

TEST_F(PulseOutputTest, PauseCorksAndPlayGoesOnFromThere)
{
    const HSTREAM h = Open(4.0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Position(h) > 0.5; }, 10000));
    ASSERT_TRUE(BASS_ChannelPause(h));
    const double atPause = Position(h);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Corked() == "yes"; }, 10000));
    // What was mixed before the pause was still heard; nothing after it.
    const double corked = Position(h);
    EXPECT_GE(corked, atPause);
    EXPECT_LE(corked, atPause + double(pulse->BufferFrames()) / rate + 0.1);
    QThread::msleep(300);
    EXPECT_EQ(Position(h), corked);

    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return Corked() == "no"; }, 10000));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Position(h) > corked + 0.3; }, 10000));
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
    BASS_StreamFree(h);
}

// The second play comes right after the first ended (the stream still runs, on silence) or once
// the stream is corked; either way the sound is heard whole, and nothing else is heard.
TEST_F(PulseOutputTest, PlayAfterAStopIsHeardFromItsFirstFrame)
{
    const QString capture = dir.path() + "/monitor.raw";
    // An idle null sink renders seconds ahead, and a stream starting beside it has up to 20 ms of
    // its start rewound over in the monitor (SDL's output alike); another client keeps the sink
    // running, as on a desktop. A few milliseconds may still go that way at each start.
    ASSERT_TRUE(server.KeepSinkBusy());
    ASSERT_TRUE(server.Record(capture, rate));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return QFileInfo(capture).size() > 0; }, 10000));
    const HSTREAM h = Open(0.6);
    ASSERT_NE(h, 0u);
    for (const bool waitForCork : {false, true}) {
        ASSERT_TRUE(PlayToEnd(h, true));
        if (waitForCork)
            ASSERT_TRUE(TestEnv::WaitFor([&] { return Corked() == "yes"; }, 10000));
        else
            QThread::msleep(100);
    }
    ASSERT_TRUE(PlayToEnd(h, true));
    QThread::msleep(300);  // the recorder's own buffer
    server.StopRecording();
    const QByteArray raw = ReadAll(capture);
    if (TestEnv::Slowdown() > 1) {
        // A sanitizer's build may fall behind the server on a busy machine and leave gaps in the
        // sound; still all of it is heard, and only once.
        const double sound = SoundSeconds(raw, rate);
        EXPECT_GE(sound, 3 * 0.59);
        EXPECT_LE(sound, 3 * 0.601);
    } else {
        const std::vector<double> heard = Stretches(raw, rate);
        ASSERT_EQ(heard.size(), 3u);
        for (const double seconds : heard) {
            EXPECT_GE(seconds, 0.59);
            EXPECT_LE(seconds, 0.601);
        }
    }
    BASS_StreamFree(h);
}

TEST_F(PulseOutputTest, HeardPositionTrailsTheMixByWhatTheServerHolds)
{
    const HSTREAM h = Open(3.0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Position(h) > 0.5; }, 10000));
    // About a second of samples, spread over the server's requests.
    std::vector<int64_t> lags;
    while (lags.size() < 40 && BASS_ChannelIsActive(h) == BASS_ACTIVE_PLAYING) {
        const uint64_t heard = Engine::Get().HeardIndex();
        const uint64_t mixed = Engine::Get().MixedIndex();
        lags.push_back(int64_t(mixed) - int64_t(heard));
        QThread::msleep(25);
    }
    ASSERT_GE(lags.size(), 10u);
    // The mixer runs ahead by the stream's buffer, give or take one request of the server.
    const int64_t buffer = pulse->BufferFrames();
    for (const int64_t lag : lags) {
        EXPECT_GE(lag, 0);
        EXPECT_LE(lag, buffer * 3 / 2);
    }
    std::sort(lags.begin(), lags.end());
    const int64_t median = lags[lags.size() / 2];
    EXPECT_GT(median, buffer / 2);
    BASS_StreamFree(h);
}
