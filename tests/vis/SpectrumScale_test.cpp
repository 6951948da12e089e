// The scale of the layer's FFT against the spectrum's reference table, measured through the real
// player: a full-scale sine at the centre of a bin, and pink noise at -12 dBFS RMS. The figures
// are printed; broadband sound must move every bar of the main window's panel.
#include "audio/TBassSimple.h"
#include "audio/bass.h"
#include "vis/SpectrumMath.h"
#include "vis/TSpectrum.h"

#include "support/TestEnv.h"
#include "support/Wav.h"
#include "SpectrumPanel.h"

#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 44100;

std::vector<float> Sine(double hz, double seconds, double amplitude)
{
    std::vector<float> s(size_t(kRate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / kRate));
    return s;
}

// Pink noise (Paul Kellet's filter over white noise) scaled to `rms`.
std::vector<float> Pink(double seconds, double rms)
{
    QRandomGenerator rng(17);
    std::vector<float> s(size_t(kRate * seconds));
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
    for (float& v : s) {
        const double white = rng.generateDouble() * 2 - 1;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        v = float(b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
        b6 = white * 0.115926;
        sum += double(v) * v;
    }
    const double scale = rms / std::sqrt(sum / double(s.size()));
    for (float& v : s)
        v = float(v * scale);
    return s;
}

struct SpectrumScale : SpectrumPanel
{
    QTemporaryDir dir;

    QString Write(const char* name, const std::vector<float>& samples)
    {
        const QString file = dir.filePath(QLatin1String(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Wav::FloatStereo(samples, kRate));
        return file;
    }

    // Mean of `frames` FFTs of what is heard, 30 ms apart, after half a second of playing.
    std::array<double, 256> MeanFft(const QString& file, int frames)
    {
        std::array<double, 256> mean{};
        player->Play(file);
        EXPECT_EQ(player->Status(), 1);
        QTest::qWait(500);
        for (int f = 0; f < frames; ++f) {
            float mags[256];
            EXPECT_EQ(BASS_ChannelGetData(player->Stream, mags, BASS_DATA_FFT512), DWORD(256 * sizeof(float)));
            for (int i = 0; i < 256; ++i)
                mean[i] += mags[i] / frames;
            QTest::qWait(30);
        }
        player->Stop();
        return mean;
    }
};

TEST_F(SpectrumScale, FiguresAgainstTheReferenceTable)
{
    const auto& ref = SpectrumMath::SpectrumReference();
    const int bin = 20;   // a sine at the centre of bin 20 (about 1.7 kHz)
    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    const double centre = bin * double(info.freq) / 512;
    const auto sine = MeanFft(Write("sine.wav", Sine(centre, 4, 1.0)), 20);
    const auto pink = MeanFft(Write("pink.wav", Pink(4, 0.25)), 40);
    std::printf("output rate %u Hz; sine at %.1f Hz, full scale: bin %d = %.4f (bin 1 reference %.4f)\n",
                unsigned(info.freq), centre, bin, sine[bin], ref[1]);
    std::printf("bin   pink(-12dBFS)  reference  x0.7 ref  pink/(0.7 ref)\n");
    for (int i : {1, 2, 5, 10, 15, 20, 30, 40, 60, 80, 100, 120, 140, 160, 180, 190, 200, 220, 240, 250}) {
        std::printf("%3d   %11.5f  %9.5f  %8.5f  %8.3f\n", i, pink[i], ref[i], 0.7 * ref[i],
                    pink[i] / (0.7 * ref[i]));
    }
    // A full-scale sine at a bin's centre gives that bin a magnitude near 1, the scale whose
    // loud bass reaches the table's 0.93 at bin 1; its neighbours far away stay near 0.
    EXPECT_NEAR(sine[bin], 1.0, 0.1);
    EXPECT_LT(sine[bin + 10], 0.01);
}

// Pink noise at -12 dBFS RMS moves every bar that the panel shows.
TEST_F(SpectrumScale, PinkNoiseLightsEveryBar)
{
    const QString pink = Write("pink.wav", Pink(6, 0.25));
    sp->StartDraw();
    player->Play(pink);
    ASSERT_EQ(player->Status(), 1);
    QTest::qWait(1500);
    // Noise moves: each bar counts with the highest it reaches over five frames.
    std::vector<QImage> shots;
    for (int f = 0; f < 5; ++f) {
        shots.push_back(Grab());
        QTest::qWait(120);
    }
    sp->StopDraw();
    const QImage& shot = shots.front();
    if (const QString dir = qEnvironmentVariable("ORV_SCREENSHOTS"); !dir.isEmpty())
        shot.scaled(shot.size() * 4).save(dir + "/spectrum-pink.png");
    // Bars start at x = 1, 7, 13, ...; 19 fit the 115-pixel panel. A lit bar shows the
    // gradient at its foot and reaches at least a sixth of the height.
    for (int i = 0; i < 19; ++i) {
        const int x = 1 + i * 6 + 2;
        int lit = 0;
        for (const QImage& frame : shots) {
            int here = 0;
            for (int y = 0; y < frame.height(); ++y)
                if (qGreen(frame.pixel(x, y)) > 60 || qRed(frame.pixel(x, y)) > 150)
                    ++here;
            lit = std::max(lit, here);
        }
        std::printf("%d ", lit);
        EXPECT_GE(lit, shot.height() / 6) << "bar " << i;
    }
    std::printf("px of %d lit per bar\n", shot.height());
}

} // namespace
