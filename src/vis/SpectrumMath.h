#pragma once
// The arithmetic of the spectrum analyser, free of any window so tests can call it directly.
// All routines work on the fixed 256-bin arrays of TSpectrum and allocate nothing.
#include <array>
#include <cstdint>

namespace SpectrumMath {

constexpr int kBins = 256;       // magnitudes of one 512-point FFT
constexpr int kMinLines = 3;
constexpr int kMaxLines = 255;
constexpr float kReferenceRise = 1.05f;  // a louder bin lifts its reference to 1.05 x itself

// Starting reference level of each FFT bin: falls, unevenly, from the low bins to the high ones.
const std::array<float, kBins>& SpectrumReference();

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4), as the drawing rounds pixel heights.
int RoundHalfEven(double v);

// Scales `data` (raw magnitudes, sign ignored) against `refs` in place: a bin louder than its
// reference raises the reference to 1.05 x its magnitude first; the result is
// magnitude / reference x mnog, at most 1.0. Non-finite input counts as silence.
void ScaleBins(float* data, float* refs, float mnog);

// Number of bars actually drawn for a wanted count: 3..255.
int ClampLineCount(int lineCount);

// Bins per bar step for a clamped count: 256 / lineCount, truncated.
int GroupStep(int lineCount);

// Groups scaled bins into bars in place: bar i becomes the largest of 0 and bins
// i*step .. i*step+step (step+1 bins, so neighbours share one); bins past 255 are not read.
// `lineCount` must already be clamped. Returns the step.
int GroupBars(float* data, int lineCount);

// One frame of a falling value: jumps up to `target` when that is at least as high, otherwise
// sinks by `fall`; never below 0. Units are pixels.
float FallTowards(float shown, int target, float fall);

// Colour in the Windows order (red in the lowest byte) as an opaque 0xffRRGGBB pixel.
inline uint32_t PixelFromColorRef(uint32_t c)
{
    return 0xff000000u | ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}

// Colour of row `y` of a vertical two-colour gradient of `rows` rows from `top` (row 0) to
// `bottom`, both in the Windows order; the channels run through 16 bits as the system fill does.
uint32_t GradientPixel(uint32_t top, uint32_t bottom, int y, int rows);

}  // namespace SpectrumMath
