// The spectrum's arithmetic, without a window.
#include "vis/SpectrumMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace SpectrumMath;

TEST(SpectrumReference, GivenLowBinsAndFallingBands)
{
    const auto& t = SpectrumReference();
    const float low[16] = {0.388757f,  0.9296451f, 0.6818324f, 0.5890286f, 0.5175747f, 0.4856205f,
                           0.322307f,  0.3944266f, 0.3922172f, 0.1862192f, 0.2404768f, 0.1812944f,
                           0.2361309f, 0.1526418f, 0.1764436f, 0.1465138f};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(t[i], low[i]) << "bin " << i;
    struct Band { int from, to; float lo, hi; };
    const Band bands[] = {{16, 63, 0.0737f, 0.342f},   {64, 127, 0.0445f, 0.114f},
                          {128, 191, 0.0213f, 0.0616f}, {192, 239, 0.00505f, 0.0412f},
                          {240, 255, 0.0002346f, 0.0051894f}};
    for (const Band& b : bands)
        for (int i = b.from; i <= b.to; ++i) {
            EXPECT_GE(t[i], b.lo) << "bin " << i;
            EXPECT_LE(t[i], b.hi) << "bin " << i;
        }
    EXPECT_FLOAT_EQ(t[240], 0.0051894f);
    EXPECT_FLOAT_EQ(t[252], 0.0002346f);
    EXPECT_NEAR(t[255], 0.00025f, 0.00001f);
    EXPECT_EQ(std::max_element(t.begin(), t.end()) - t.begin(), 1);
    EXPECT_EQ(std::min_element(t.begin(), t.end()) - t.begin(), 252);
    for (int i = 17; i <= 252; ++i)
        EXPECT_LE(t[i], t[i - 1]) << "the table rises at bin " << i;
}

TEST(SpectrumMath, RoundsHalvesToEven)
{
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {2.49, 2},
                                            {2.51, 3}, {-0.5, 0}, {67.5, 68}, {68.0, 68}};
    for (auto [v, want] : cases)
        EXPECT_EQ(RoundHalfEven(v), want) << v;
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(SpectrumMath, LineCountClampsToThreeAnd255)
{
    const std::pair<int, int> cases[] = {{-5, 3}, {0, 3}, {2, 3}, {3, 3}, {24, 24},
                                         {255, 255}, {256, 255}, {300, 255}};
    for (auto [in, want] : cases)
        EXPECT_EQ(ClampLineCount(in), want) << in;
}

// Bin values that name their own index, so each bar shows which bins it took.
static std::vector<float> Ramp()
{
    std::vector<float> v(kBins);
    for (int i = 0; i < kBins; ++i)
        v[i] = float(i);
    return v;
}

TEST(SpectrumMath, GroupingTakesStepPlusOneBins)
{
    struct Case { int lines, step; };
    for (Case c : {Case{24, 10}, Case{128, 2}, Case{255, 1}, Case{3, 85}}) {
        std::vector<float> v = Ramp();
        EXPECT_EQ(GroupBars(v.data(), c.lines), c.step);
        for (int i = 0; i < c.lines; ++i)  // on a rising ramp the largest is the last bin read
            EXPECT_EQ(v[i], float(std::min(i * c.step + c.step, 255))) << c.lines << " bar " << i;
    }
}

TEST(SpectrumMath, GroupingSharesTheBorderBinAndNeverReadsPastTheEnd)
{
    // One loud bin on the border of two bars of 24 shows in both.
    std::vector<float> v(kBins + 8, 0.0f);
    v[kBins] = 99.0f;  // beyond the 256 bins: must not be read
    v[20] = 0.5f;
    GroupBars(v.data(), 24);
    EXPECT_EQ(v[1], 0.5f);  // bins 10..20
    EXPECT_EQ(v[2], 0.5f);  // bins 20..30
    EXPECT_EQ(v[3], 0.0f);

    // With 128 bars and with 255 the last bar takes bins 254 and 255 only.
    for (int lines : {128, 255}) {
        std::vector<float> w(kBins + 8, 0.0f);
        w[kBins] = 99.0f;
        w[253] = 0.9f;
        w[255] = 0.75f;
        GroupBars(w.data(), lines);
        EXPECT_EQ(w[lines - 1], 0.75f) << lines;
        EXPECT_EQ(w[lines - 2], 0.9f) << lines;
    }
}

TEST(SpectrumMath, NegativeValuesGroupToZero)
{
    std::vector<float> v(kBins, -1.0f);
    GroupBars(v.data(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(v[i], 0.0f);
}

TEST(SpectrumMath, ScalingRaisesReferencesAndCapsAtOne)
{
    std::vector<float> refs(kBins, 0.5f), data(kBins, 0.0f);
    data[0] = 0.25f;   // under its reference: 0.25 / 0.5 x mnog
    data[1] = -2.0f;   // sign ignored; louder: reference 2.1
    data[2] = 0.5f;    // equal: not louder, ratio 1 x mnog
    data[3] = std::numeric_limits<float>::quiet_NaN();
    ScaleBins(data.data(), refs.data(), 0.9f);
    EXPECT_FLOAT_EQ(data[0], 0.45f);
    EXPECT_FLOAT_EQ(refs[0], 0.5f);
    EXPECT_FLOAT_EQ(refs[1], 2.1f);
    EXPECT_FLOAT_EQ(data[1], 0.9f / 1.05f);
    EXPECT_FLOAT_EQ(data[2], 0.9f);
    EXPECT_EQ(data[3], 0.0f);
    EXPECT_FLOAT_EQ(refs[3], 0.5f);

    // A gain above 1 never gives more than the full height; a zero reference gives 0, not NaN.
    std::vector<float> r2(kBins, 0.0f), d2(kBins, 0.0f);
    r2[0] = 0.1f;
    d2[0] = 0.1f;
    ScaleBins(d2.data(), r2.data(), 3.0f);
    EXPECT_EQ(d2[0], 1.0f);
    EXPECT_EQ(d2[1], 0.0f);
}

TEST(SpectrumMath, SteadyLoudBinKeepsMnogOver105)
{
    // Frame after frame of the same loudness: the reference rises once and the height stays.
    std::vector<float> refs(kBins, 0.1f);
    for (int frame = 0; frame < 5; ++frame) {
        std::vector<float> data(kBins, 0.0f);
        data[7] = 0.8f;
        ScaleBins(data.data(), refs.data(), 0.9f);
        EXPECT_FLOAT_EQ(data[7], 0.9f / 1.05f) << frame;
        EXPECT_FLOAT_EQ(refs[7], 0.84f) << frame;
    }
    // Quieter later: the reference does not come down again.
    std::vector<float> data(kBins, 0.0f);
    data[7] = 0.42f;
    ScaleBins(data.data(), refs.data(), 0.9f);
    EXPECT_FLOAT_EQ(refs[7], 0.84f);
    EXPECT_FLOAT_EQ(data[7], 0.45f);
}

TEST(SpectrumMath, FallPerFrame)
{
    // Bars at 3.5 px and markers at 0.7 px per frame, from 10 px down to 0, never below.
    float bar = 10.0f, peak = 10.0f;
    std::vector<float> bars, peaks;
    for (int frame = 0; frame < 16; ++frame) {
        bar = FallTowards(bar, 0, 3.5f);
        peak = FallTowards(peak, 0, 0.7f);
        bars.push_back(bar);
        peaks.push_back(peak);
    }
    EXPECT_EQ(bars[0], 6.5f);
    EXPECT_EQ(bars[1], 3.0f);
    EXPECT_EQ(bars[2], 0.0f);
    EXPECT_EQ(bars[3], 0.0f);
    EXPECT_NEAR(peaks[0], 9.3f, 1e-5);
    EXPECT_NEAR(peaks[13], 0.2f, 1e-4);
    EXPECT_EQ(peaks[14], 0.0f);
    // A higher or equal value jumps up at once.
    EXPECT_EQ(FallTowards(2.0f, 7, 3.5f), 7.0f);
    EXPECT_EQ(FallTowards(7.0f, 7, 3.5f), 7.0f);
}

TEST(SpectrumMath, GradientRunsFromTopColourTowardsBottomColour)
{
    const uint32_t red = 255, green = 558104;  // Windows order: red in the lowest byte
    EXPECT_EQ(PixelFromColorRef(red), 0xffff0000u);
    EXPECT_EQ(PixelFromColorRef(green), 0xff188408u);
    EXPECT_EQ(GradientPixel(red, green, 0, 54), 0xffff0000u);
    const uint32_t last = GradientPixel(red, green, 53, 54);
    EXPECT_NEAR(int((last >> 16) & 0xff), 24, 5);
    EXPECT_NEAR(int((last >> 8) & 0xff), 132, 5);
    const uint32_t mid = GradientPixel(red, green, 27, 54);
    EXPECT_NEAR(int((mid >> 16) & 0xff), (255 + 24) / 2, 2);
    EXPECT_NEAR(int((mid >> 8) & 0xff), 132 / 2, 2);
}
