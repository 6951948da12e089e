// The audio layer on the dummy driver: playing, positions, syncs, FFT, level, seeking.
#include "AudioTestKit.h"
#include "audio/Engine.h"
#include "support/Require.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

using namespace AudioTestKit;

namespace {
// Shared between the sync callbacks and the test thread: the mutex guards `calls`, and `count` is
// atomic so that waits can poll it without taking the lock.
struct SyncLog {
    std::mutex lock;
    std::vector<std::pair<DWORD, DWORD>> calls;  // (type, channel)
    std::atomic<int> count{0};
};

// The sync type is a template argument because the callback is not told which kind of sync fired;
// each instantiation records its own type.
template <DWORD Type>
void Record(HSYNC, DWORD channel, DWORD, void* user)
{
    auto* log = static_cast<SyncLog*>(user);
    std::lock_guard<std::mutex> lk(log->lock);
    log->calls.emplace_back(Type, channel);
    ++log->count;
}

// Polls every 5 ms and returns done() once more at the end, so a condition that turns true right
// at the deadline still counts.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(5);
    return done();
}

class BassLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpLayer();
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};
}

TEST_F(BassLayer, VersionAndInfo)
{
    // The upper 16 bits hold the major and minor version, which both libraries must report as
    // 0x0204.
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
    EXPECT_EQ(BASS_FX_GetVersion() >> 16, 0x0204u);
    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_GE(info.maxrate, 44100u);
    // 256 is the value of BASS_SAMPLE_FLOAT, so the layer's float probe found float support.
    EXPECT_EQ(FloatFlag, 256u);  // the float probe worked
    // SetUpLayer has already initialised the device, so a second init has to fail with
    // BASS_ERROR_ALREADY.
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
}

TEST_F(BassLayer, PlaysFileToTheEndWithPositionsAndEndSync)
{
    const QString wav = Tone(dir.path(), "tone.wav", 1000, 1.0);
    ASSERT_FALSE(wav.isEmpty());
    const HSTREAM h = BASS_StreamCreateFile(FALSE, wav.utf16(), 0, 0, BASS_UNICODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO ci{};
    ASSERT_TRUE(BASS_ChannelGetInfo(h, &ci));
    EXPECT_EQ(ci.freq, 44100u);
    EXPECT_EQ(ci.chans, 2u);
    // One second of float stereo at 44100 Hz is 44100 × 2 channels × 4 bytes = 352800 bytes.
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 44100u * 8u);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE)), 1.0, 1e-9);
    SyncLog log;
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &Record<BASS_SYNC_END>, &log), 0u);
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_FREE, 0, &Record<BASS_SYNC_FREE>, &log), 0u);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    // While it plays the position never goes back and stays inside the tone; the end sync comes
    // when the end is heard, so not before the tone's length has passed (bench/ has the figures).
    const auto position = [h] { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)); };
    double last = 0;
    bool ordered = true;
    ASSERT_TRUE(WaitUntil([&] { return position() > 0; }, 5000));
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
    // On every poll the position must not go back and must not pass the 1.0 s tone; polling ends
    // when the END sync has fired.
    ASSERT_TRUE(WaitUntil([&] {
        const double p = position();
        ordered = ordered && p >= last && p <= 1.0;
        last = p;
        return log.count.load() >= 1;
    }, 10000));
    EXPECT_TRUE(ordered) << last;
    // 900 ms leaves 100 ms of slack below the tone's one second.
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
    // Freeing the stream fires the FREE sync, which comes after END in the log, both carrying the
    // same handle.
    ASSERT_TRUE(BASS_StreamFree(h));
    ASSERT_TRUE(WaitUntil([&] { return log.count.load() >= 2; }, 1000));
    std::lock_guard<std::mutex> lk(log.lock);
    EXPECT_EQ(log.calls[0], std::make_pair(DWORD(BASS_SYNC_END), h));
    EXPECT_EQ(log.calls[1], std::make_pair(DWORD(BASS_SYNC_FREE), h));
    EXPECT_FALSE(BASS_ChannelPlay(h, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(BassLayer, FftOfHeardToneAndLevel)
{
    const QString wav = Tone(dir.path(), "tone.wav", 1000, 1.5);
    // Without BASS_SAMPLE_FLOAT this stream decodes to 16-bit samples, and the path is passed as
    // UTF-8 without BASS_UNICODE.
    const HSTREAM h = BASS_StreamCreateFile(FALSE, wav.toUtf8().constData(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    QThread::msleep(300);
    float fft[256];
    // FFT512 fills 256 floats, which is 1024 bytes.
    ASSERT_EQ(BASS_ChannelGetData(h, fft, BASS_DATA_FFT512), 1024u);
    const int peak = int(std::max_element(fft, fft + 256) - fft);
    // 1000 × 512 / 44100 ≈ 11.6, which rounds to bin 12.
    EXPECT_EQ(peak, int(std::lround(1000.0 * 512 / 44100)));  // bin 12
    EXPECT_GT(fft[peak], 0.1f);
    const DWORD level = BASS_ChannelGetLevel(h);
    // The low word is the left level and the high word the right; amplitude 0.5 gives about 16384
    // of 32768.
    EXPECT_NEAR((level & 0xFFFF) / 32768.0, 0.5, 0.03);
    EXPECT_NEAR((level >> 16) / 32768.0, 0.5, 0.03);
    BASS_ChannelPause(h);
    // A paused channel reports DWORD(-1) for its level.
    EXPECT_EQ(BASS_ChannelGetLevel(h), DWORD(-1));
    BASS_StreamFree(h);
}

TEST_F(BassLayer, SeekIsSampleExactOnWav)
{
    const QString wav = Tone(dir.path(), "tone.wav", 440, 2.0);
    const HSTREAM h = BASS_StreamCreateFile(FALSE, wav.toUtf8().constData(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    const QWORD target = BASS_ChannelSeconds2Bytes(h, 1.2345);
    ASSERT_TRUE(BASS_ChannelSetPosition(h, target, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), target);
    // 5 s is past the end of the 2 s tone, so the seek fails with BASS_ERROR_POSITION.
    EXPECT_FALSE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 5.0), BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    BASS_StreamFree(h);
}

TEST_F(BassLayer, AutoFreeChannelIsGoneAfterItsEnd)
{
    const QString wav = Tone(dir.path(), "tone.wav", 440, 0.3);
    const HSTREAM h = BASS_StreamCreateFile(FALSE, wav.toUtf8().constData(), 0, 0, BASS_STREAM_AUTOFREE);
    ASSERT_NE(h, 0u);
    SyncLog log;
    BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &Record<BASS_SYNC_END>, &log);
    BASS_ChannelSetSync(h, BASS_SYNC_FREE, 0, &Record<BASS_SYNC_FREE>, &log);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(WaitUntil([&] { return log.count.load() >= 2; }, 3000));
    std::lock_guard<std::mutex> lk(log.lock);
    EXPECT_EQ(log.calls[0].first, DWORD(BASS_SYNC_END));
    EXPECT_EQ(log.calls[1].first, DWORD(BASS_SYNC_FREE));
    // The auto-freed handle is no longer valid, so its length is QWORD(-1) with BASS_ERROR_HANDLE.
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(BassLayer, VolumeSlideIsReportedWhileItRuns)
{
    // A user stream with no fill procedure, used here only as a channel whose volume can slide.
    const HSTREAM h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(BASS_ChannelIsSliding(h, BASS_ATTRIB_VOL));
    ASSERT_TRUE(BASS_ChannelSlideAttribute(h, BASS_ATTRIB_VOL, 0.2f, 200));
    EXPECT_TRUE(BASS_ChannelIsSliding(h, BASS_ATTRIB_VOL));
    // The volume only falls, from 1 to 0.2, until the slide ends.
    float vol = 1, before = 1;
    bool falling = true;
    // Each reading must be no higher than the one before and never below the 0.2 target until the
    // slide stops.
    ASSERT_TRUE(WaitUntil([&] {
        BASS_ChannelGetAttribute(h, BASS_ATTRIB_VOL, &vol);
        falling = falling && vol <= before && vol >= 0.2f;
        before = vol;
        return !BASS_ChannelIsSliding(h, BASS_ATTRIB_VOL);
    }, 10000));
    EXPECT_TRUE(falling);
    BASS_ChannelGetAttribute(h, BASS_ATTRIB_VOL, &vol);
    EXPECT_FLOAT_EQ(vol, 0.2f);
    BASS_StreamFree(h);
}

TEST_F(BassLayer, UserStreamFeedsTheMixer)
{
    struct Gen {
        // `length` is in bytes and a float stereo frame is 8 bytes, so length / 8 frames are
        // filled; the left channel carries a 2000 Hz sine at 0.5 and the right stays silent, and
        // the phase is kept through `user` so it carries on across calls.
        static DWORD Fill(HSTREAM, void* buffer, DWORD length, void* user)
        {
            auto* phase = static_cast<double*>(user);
            auto* out = static_cast<float*>(buffer);
            for (DWORD i = 0; i < length / 8; ++i, *phase += 2 * M_PI * 2000 / 44100) {
                out[2 * i] = 0.5f * float(std::sin(*phase));
                out[2 * i + 1] = 0.0f;
            }
            return length;
        }
    };
    double phase = 0;
    const HSTREAM h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, &Gen::Fill, &phase);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    QThread::msleep(250);
    float fft[256];
    ASSERT_EQ(BASS_ChannelGetData(h, fft, BASS_DATA_FFT512), 1024u);
    // 2000 × 512 / 44100 ≈ 23.2, which rounds to bin 23.
    EXPECT_EQ(int(std::max_element(fft, fft + 256) - fft), int(std::lround(2000.0 * 512 / 44100)));
    const DWORD level = BASS_ChannelGetLevel(h);
    EXPECT_NEAR((level & 0xFFFF) / 32768.0, 0.5, 0.02);
    // The silent right channel gives a zero high word.
    EXPECT_EQ(level >> 16, 0u);
    BASS_StreamFree(h);
}

// With nothing playing for a while the output device is closed, so the sound server has nothing
// of ours to mix; playing opens it again and the channel goes on from where it was paused. A
// channel that plays keeps it open.
TEST_F(BassLayer, DeviceClosesWhileNothingPlaysAndOpensOnPlay)
{
    const QString wav = Tone(dir.path(), "tone.wav", 440, 4.0);
    const HSTREAM h = BASS_StreamCreateFile(FALSE, wav.toUtf8().constData(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    SyncLog log;
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &Record<BASS_SYNC_END>, &log), 0u);
    const auto position = [h] { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)); };
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(Engine::Get().DeviceOpen());
    // Longer than the idle time of a second, the device stays open while the tone plays.
    bool open = true;
    // Runs past 1.5 s of playing, longer than the idle time, and on every poll the device must
    // still be open.
    ASSERT_TRUE(WaitUntil([&] {
        open = open && Engine::Get().DeviceOpen();
        return position() > 1.5;
    }, 15000));
    EXPECT_TRUE(open);

    ASSERT_TRUE(BASS_ChannelPause(h));
    ASSERT_TRUE(WaitUntil([&] { return !Engine::Get().DeviceOpen(); }, 15000));
    // The paused position must stay inside the tone, past where the earlier wait stopped.
    const double paused = position();
    EXPECT_GT(paused, 1.5);
    EXPECT_LT(paused, 4.0);
    EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PAUSED));

    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(Engine::Get().DeviceOpen());
    // It goes on from where it stood, never back, to its end.
    double last = paused;
    bool ordered = true;
    ASSERT_TRUE(WaitUntil([&] {
        const double p = position();
        ordered = ordered && p >= last;
        last = p;
        return log.count.load() >= 1;
    }, 15000));
    EXPECT_TRUE(ordered) << last;
    // After the END sync the last position read is the tone's full 4 s.
    EXPECT_NEAR(last, 4.0, 0.01);
    ASSERT_TRUE(WaitUntil([&] { return !Engine::Get().DeviceOpen(); }, 15000));
    BASS_StreamFree(h);
}

// Run alone (ctest does): with no usable output the layer plays on a silent device in real time.
TEST(BassLayerFallback, NoDeviceGivesASilentRealTimeOutput)
{
    // Needs a fresh process: the layer is not set up yet and no driver has been chosen.
    ORV_REQUIRE_COMPONENT("a process of its own (run this test alone)", !BassInitialized && Driver() == "");
    // Overwrite 1 forces the bad driver name; SetUpLayer's own setenv uses overwrite 0, so it
    // keeps this name.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SetUpLayer();
    EXPECT_EQ(Driver(), "dummy");
    QTemporaryDir dir;
    const QString wav = Tone(dir.path(), "tone.wav", 440, 0.5);
    const HSTREAM h = BASS_StreamCreateFile(FALSE, wav.toUtf8().constData(), 0, 0, 0);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // The position moves on, and no faster than the clock.
    ASSERT_TRUE(WaitUntil([&] { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)) >= 0.25; },
                          10000));
    // 0.25 s of audio taking at least 240 ms, 10 ms of slack, shows the silent output runs no
    // faster than real time.
    EXPECT_GE(t.elapsed(), 240);
}
