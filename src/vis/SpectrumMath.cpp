#include "vis/SpectrumMath.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace SpectrumMath {
namespace {

// The low bins are measured values; above them the table falls geometrically between anchors
// that keep each range of bins inside the level band it has in practice.
std::array<float, kBins> BuildReference()
{
    std::array<float, kBins> t{};
    const float low[16] = {0.388757f,  0.9296451f, 0.6818324f, 0.5890286f, 0.5175747f, 0.4856205f,
                           0.322307f,  0.3944266f, 0.3922172f, 0.1862192f, 0.2404768f, 0.1812944f,
                           0.2361309f, 0.1526418f, 0.1764436f, 0.1465138f};
    std::copy(std::begin(low), std::end(low), t.begin());
    struct Anchor { int bin; double level; };
    const Anchor anchors[] = {{16, 0.300},   {64, 0.110},        {128, 0.0600},
                              {192, 0.0400}, {239, 0.0052},      {240, 0.0051894},
                              {252, 0.0002346}};
    for (size_t a = 0; a + 1 < std::size(anchors); ++a) {
        const Anchor from = anchors[a], to = anchors[a + 1];
        const double ratio = std::log(to.level / from.level) / (to.bin - from.bin);
        for (int i = from.bin; i <= to.bin; ++i)
            t[i] = float(from.level * std::exp(ratio * (i - from.bin)));
    }
    // The last few bins lift a little off the floor at 252.
    t[253] = 0.000238f;
    t[254] = 0.000244f;
    t[255] = 0.000250f;
    return t;
}

}  // namespace

const std::array<float, kBins>& SpectrumReference()
{
    static const std::array<float, kBins> table = BuildReference();
    return table;
}

int RoundHalfEven(double v)
{
    if (!(std::fabs(v) < 1e9))  // NaN or absurd: nothing sensible to draw
        return 0;
    return int(std::nearbyint(v));  // the default rounding mode rounds halves to even
}

void ScaleBins(float* data, float* refs, float mnog)
{
    for (int i = 0; i < kBins; ++i) {
        float v = std::fabs(data[i]);
        if (!std::isfinite(v))
            v = 0.0f;
        if (v > refs[i])
            refs[i] = v * kReferenceRise;
        const float r = refs[i];
        data[i] = r > 0.0f ? std::min(v / r * mnog, 1.0f) : 0.0f;
    }
}

int ClampLineCount(int lineCount)
{
    return std::clamp(lineCount, kMinLines, kMaxLines);
}

int GroupStep(int lineCount)
{
    return kBins / lineCount;
}

int GroupBars(float* data, int lineCount)
{
    const int step = GroupStep(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        float m = 0.0f;
        const int last = std::min(i * step + step, kBins - 1);
        for (int j = i * step; j <= last; ++j)
            m = std::max(m, data[j]);
        data[i] = m;  // bar i only ever reads bins >= i, so the slot is free
    }
    return step;
}

float FallTowards(float shown, int target, float fall)
{
    const float next = float(target) >= shown ? float(target) : shown - fall;
    return next < 0.0f ? 0.0f : next;
}

uint32_t GradientPixel(uint32_t top, uint32_t bottom, int y, int rows)
{
    if (rows <= 0)
        return PixelFromColorRef(bottom);
    uint32_t px = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int((top >> shift) & 0xffu) * 257;  // round(c / 255 * 65535)
        const int b = int((bottom >> shift) & 0xffu) * 257;
        const int c16 = a + int((int64_t(b) - a) * y / rows);
        px |= uint32_t(c16 >> 8) << (16 - shift);  // red goes high in 0xffRRGGBB
    }
    return px;
}

}  // namespace SpectrumMath
