// The spectrum over the real player (SDL dummy output): the tick rule while playing, paused and
// stopped, and a 1 kHz tone standing where 1 kHz belongs on the grabbed panel.
#include "audio/TBassSimple.h"
#include "audio/bass.h"
#include "vis/TSpectrum.h"

#include "support/TestEnv.h"
#include "support/Wav.h"
#include "SpectrumPanel.h"

#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kGreen = 0xff188408u;  // PenColor 558104
constexpr uint32_t kGrey = 0xff969696u;   // PeakColor

// 16-bit stereo 44.1 kHz PCM WAV of a sine tone at about -9 dBFS.
QByteArray ToneWav(double hz, double seconds)
{
    return Wav::Tone(hz, seconds, 44100, 2, 12000);
}

// The spectrum panel with a 1 kHz tone to play.
struct SpectrumPlayback : SpectrumPanel
{
    QTemporaryDir dir;
    QString tone;

    void SetUp() override
    {
        tone = dir.filePath("tone.wav");
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToneWav(1000, 20));
        f.close();
        SpectrumPanel::SetUp();
    }

    // Height in pixels of bar i as the grabbed panel shows it (style 1, bars from x = 1);
    // the grey peak marker above it does not count.
    static int BarOnPanel(const QImage& shot, int i)
    {
        const int x = 1 + i * 6 + 2;
        int y = 0;
        while (y < shot.height() && (shot.pixel(x, y) == kBlack || shot.pixel(x, y) == kGrey))
            ++y;
        return shot.height() - y;
    }
};

}  // namespace

TEST_F(SpectrumPlayback, TickDrawsWhilePlayingFreezesWhilePausedClearsOtherwise)
{
    sp->StartDraw();
    // Nothing open: a tick clears the panel; the same cleared frame is not copied again.
    std::array<float, 256> loud;
    loud.fill(1.0f);
    sp->DrawMagnitudes(loud.data(), panel, sp->DrawX, sp->DrawY);
    const int before = sp->FramesShown();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return sp->FramesShown() == before + 1; }, 2000));
    EXPECT_EQ(Grab().pixel(3, 67), kBlack);
    QTest::qWait(100);
    EXPECT_EQ(sp->FramesShown(), before + 1);

    // Playing: frames with bars.
    player->Play(tone);
    ASSERT_EQ(player->Status(), 1);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return BarOnPanel(Grab(), 1) > 20; }, 3000));

    // Paused: no frame reaches the panel and the last one stays.
    player->Pause();
    ASSERT_EQ(player->Status(), 2);
    QTest::qWait(60);
    const int frozenCount = sp->FramesShown();
    const QImage frozen = Grab();
    QTest::qWait(200);
    EXPECT_EQ(sp->FramesShown(), frozenCount);
    EXPECT_EQ(Grab(), frozen);
    EXPECT_GT(BarOnPanel(frozen, 1), 20);

    // StopDraw while still paused leaves a cleared panel.
    sp->StopDraw();
    EXPECT_FALSE(sp->Timer->isActive());
    EXPECT_EQ(BarOnPanel(Grab(), 1), 0);

    // Stopped with the timer on: the ticks clear the panel, also after it drew its caption.
    sp->StartDraw();
    player->Stop();
    ASSERT_EQ(player->Status(), -1);
    panel->repaint();
    const int stopped = sp->FramesShown();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return sp->FramesShown() == stopped + 1; }, 2000));
    EXPECT_EQ(BarOnPanel(Grab(), 1), 0);
    EXPECT_EQ(Grab().pixel(0, 0), kBlack);  // the panel's own look is covered again
}

TEST_F(SpectrumPlayback, ToneOfOneKilohertzStandsInItsBarOverTheGradient)
{
    sp->StartDraw();
    player->Play(tone);
    ASSERT_EQ(player->Status(), 1);
    QTest::qWait(800);  // bars up, references settled
    const QImage shot = Grab();
    sp->StopDraw();
    if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOTS"); !shots.isEmpty())
        shot.scaled(shot.size() * 4).save(shots + "/spectrum-1khz.png");

    // 1 kHz is FFT bin 1000 x 512 / rate: about 11 at 44.1 and 48 kHz, inside bar 1 (bins 10..20).
    std::array<int, 24> h{};
    int tallest = 0;
    for (int i = 0; i < 19; ++i) {  // bars 19.. are cut off by the 115-pixel panel
        h[i] = BarOnPanel(shot, i);
        if (h[i] > h[tallest])
            tallest = i;
    }
    EXPECT_GT(h[1], 40) << "the tone's bar is tall";
    EXPECT_EQ(h[1], h[tallest]) << "bar 1 is the tallest";
    for (int i = 4; i < 19; ++i)
        EXPECT_LT(h[i], h[1] / 2) << "bar " << i << " far from 1 kHz stays low";

    // The bar is cut from the gradient: red at its top fading into plain green at the bottom.
    const int x = 1 + 6 + 2, top = shot.height() - h[1];
    EXPECT_EQ(shot.pixel(x, shot.height() - 1), kGreen);
    EXPECT_EQ(shot.pixel(x, 60), kGreen);
    EXPECT_GT(qRed(shot.pixel(x, top)), 150);
    EXPECT_LT(qGreen(shot.pixel(x, top)), 60);
    for (int y = top + 1; y < shot.height(); ++y) {
        EXPECT_LE(qRed(shot.pixel(x, y)), qRed(shot.pixel(x, y - 1))) << y;
        EXPECT_GE(qGreen(shot.pixel(x, y)), qGreen(shot.pixel(x, y - 1))) << y;
    }
}
