// What is heard, captured with SDL's disk driver: volume, balance and the peaking equaliser.
// Each test needs its own process (ctest runs them so); run together they skip.
#include "AudioTestKit.h"
#include "audio/Engine.h"
#include "support/Require.h"

#include <QThread>

using namespace AudioTestKit;

namespace {
struct Amplitude {
    double left = 0;
    double right = 0;
};

class HeardOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        capture = dir.path() + "/out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.toLocal8Bit().constData(), 1);
        SetUpLayer();
        ORV_REQUIRE_COMPONENT("a process of its own with SDL's disk driver (run this test alone)", Driver() == "disk");
        BASS_INFO info{};
        BASS_GetInfo(&info);
        rate = int(info.freq);
        tone = Tone(dir.path(), "tone.wav", 1000, 0.8);
        ASSERT_FALSE(tone.isEmpty());
    }
    // First and last frame of the capture that are not silent; -1 when all are.
    static void Sound(const QByteArray& raw, qsizetype* first, qsizetype* last)
    {
        const auto* s = reinterpret_cast<const float*>(raw.constData());
        const qsizetype frames = raw.size() / 8;
        *first = *last = -1;
        for (qsizetype i = 0; i < frames; ++i)
            if (std::fabs(s[2 * i]) > 1e-4f || std::fabs(s[2 * i + 1]) > 1e-4f) {
                if (*first < 0)
                    *first = i;
                *last = i;
            }
    }
    // Amplitude (RMS x sqrt 2) of the middle half of the non-silent part of the capture.
    Amplitude Heard()
    {
        const QByteArray raw = ReadAll(capture);
        const auto* s = reinterpret_cast<const float*>(raw.constData());
        qsizetype first, last;
        Sound(raw, &first, &last);
        Amplitude a;
        if (first < 0 || last - first < rate / 4)
            return a;
        const qsizetype from = first + (last - first) / 4, to = last - (last - first) / 4;
        double l = 0, r = 0;
        for (qsizetype i = from; i < to; ++i) {
            l += double(s[2 * i]) * s[2 * i];
            r += double(s[2 * i + 1]) * s[2 * i + 1];
        }
        a.left = std::sqrt(2 * l / double(to - from));
        a.right = std::sqrt(2 * r / double(to - from));
        return a;
    }
    // Plays `h` to its end (real time).
    void PlayOut(HSTREAM h)
    {
        ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
        ASSERT_TRUE(TestEnv::WaitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, 4000));
        QThread::msleep(150);  // the last block reaches the file
    }
    QTemporaryDir dir;
    QString capture;
    QString tone;
    int rate = 44100;
};
}

TEST_F(HeardOutput, HalfVolumeHalvesTheAmplitude)
{
    const HSTREAM h = BASS_StreamCreateFile(FALSE, tone.toUtf8().constData(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.5f);
    PlayOut(h);
    const Amplitude a = Heard();
    EXPECT_NEAR(a.left, 0.25, 0.01);
    EXPECT_NEAR(a.right, 0.25, 0.01);
}

TEST_F(HeardOutput, FullLeftBalanceSilencesTheRightChannelOfEveryNewTrack)
{
    TBassSimpleFX player(nullptr);
    player.Eqalizer->SetBalance(-150);  // stored before anything is open
    EXPECT_EQ(player.Eqalizer->Balance(), -100);
    bool ended = false;
    player.OnEndPlay = [&](TBassSimple*) { ended = true; };
    player.Play(tone);
    float pan = 0;
    ASSERT_TRUE(BASS_ChannelGetAttribute(player.Stream, BASS_ATTRIB_PAN, &pan));
    EXPECT_FLOAT_EQ(pan, -1.0f);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return ended; }, 4000));
    QThread::msleep(150);
    const Amplitude a = Heard();
    EXPECT_NEAR(a.left, 0.5, 0.01);
    EXPECT_LT(a.right, 0.001);
}

TEST_F(HeardOutput, PeakingBandBoostsItsCentre)
{
    const HSTREAM h = BASS_StreamCreateFile(FALSE, tone.toUtf8().constData(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.2f);  // 0.5 x 3.98 would clip
    const HFX fx = BASS_ChannelSetFX(h, BASS_FX_BFX_PEAKEQ, 0);
    ASSERT_NE(fx, 0u);
    BASS_BFX_PEAKEQ band{0, 0.7f, 0, 1000, 12, -1};
    ASSERT_TRUE(BASS_FXSetParameters(fx, &band));
    BASS_BFX_PEAKEQ other{1, 0.7f, 0, 125, -12, -1};  // far from the tone: no effect on it
    ASSERT_TRUE(BASS_FXSetParameters(fx, &other));
    BASS_BFX_PEAKEQ back{};
    back.lBand = 0;
    ASSERT_TRUE(BASS_FXGetParameters(fx, &back));
    EXPECT_FLOAT_EQ(back.fGain, 12.0f);
    PlayOut(h);
    const Amplitude a = Heard();
    EXPECT_NEAR(a.left / 0.1, 3.98, 0.12);
    EXPECT_NEAR(a.right / 0.1, 3.98, 0.12);
}

// The device closes while nothing plays and opens again on the next play (the disk driver then
// writes a new capture): the track that opens it is heard whole, from its first sample.
TEST_F(HeardOutput, ATrackThatOpensTheDeviceIsHeardWhole)
{
    const HSTREAM first = BASS_StreamCreateFile(FALSE, tone.toUtf8().constData(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(first, 0u);
    const double frames = double(BASS_ChannelGetLength(first, BASS_POS_BYTE) / 8);  // float stereo
    ASSERT_GT(frames, 0.7 * rate);
    PlayOut(first);
    ASSERT_TRUE(TestEnv::WaitFor([] { return !Engine::Get().DeviceOpen(); }, 15000));
    const HSTREAM second = BASS_StreamCreateFile(FALSE, tone.toUtf8().constData(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(second, 0u);
    PlayOut(second);
    const QByteArray raw = ReadAll(capture);
    qsizetype from, to;
    Sound(raw, &from, &to);
    ASSERT_GE(from, 0);
    // At once: within the first two periods the device asks for (the first may come before the
    // decoder's first block).
    EXPECT_LT(from, 2 * 4096);
    // All of the tone: its first sample is 0, its last is not.
    EXPECT_NEAR(double(to - from + 1), frames - 1, 2.0);
    const Amplitude a = Heard();
    EXPECT_NEAR(a.left, 0.5, 0.01);
    EXPECT_NEAR(a.right, 0.5, 0.01);
}
