/*
 * Keeps peaking biquad bands, numbered 0 to 63, each with its parameters, coefficients and
 * per-channel filter state. SetBand checks the parameters and computes the coefficients for a
 * rate. Process runs every used band with nonzero gain in turn over the buffer, and ResetState
 * clears only the state.
 */
#include "audio/PeakEq.h"

#include <cmath>

bool PeakEq::SetBand(const BASS_BFX_PEAKEQ& p, int rate)
{
    if (p.lBand < 0 || p.lBand > 63 || rate <= 0 || !(p.fCenter > 0) || p.fCenter >= rate / 2.0f
        || !std::isfinite(p.fGain) || p.fGain < -15.0f || p.fGain > 15.0f)
        return false;
    // A positive Q wins; without one, the bandwidth in octaves must lie in (0, 10].
    if (p.fQ <= 0 && !(p.fBandwidth > 0 && p.fBandwidth <= 10))
        return false;
    // Setting band 5 first creates bands 0 to 4 as unused, so GetBand fails and Process skips
    // them.
    if (int(bands.size()) <= p.lBand)
        bands.resize(size_t(p.lBand) + 1);
    Band& b = bands[size_t(p.lBand)];
    b.params = p;
    b.used = true;
    // Audio EQ cookbook, peaking filter; bandwidth in octaves unless Q is given.
    const double w0 = 2.0 * M_PI * p.fCenter / rate;
    const double sinw = std::sin(w0);
    const double alpha = p.fQ > 0 ? sinw / (2.0 * p.fQ) : sinw * std::sinh(std::log(2.0) / 2.0 * p.fBandwidth * w0 / sinw);
    const double a = std::pow(10.0, p.fGain / 40.0);
    const double a0 = 1.0 + alpha / a;
    b.b0 = (1.0 + alpha * a) / a0;
    b.b1 = -2.0 * std::cos(w0) / a0;
    b.b2 = (1.0 - alpha * a) / a0;
    // In the peaking form a1 equals b1, both -2cos(w0)/a0.
    b.a1 = b.b1;
    b.a2 = (1.0 - alpha / a) / a0;
    return true;
}

bool PeakEq::GetBand(int band, BASS_BFX_PEAKEQ* params) const
{
    if (band < 0 || band >= int(bands.size()) || !bands[size_t(band)].used)
        return false;
    *params = bands[size_t(band)].params;
    return true;
}

void PeakEq::Process(float* stereo, int frames)
{
    for (Band& b : bands) {
        if (!b.used || b.params.fGain == 0.0f)
            continue;
        for (int c = 0; c < 2; ++c) {
            // lChannel -1 filters both channels; otherwise bit 0 picks left and bit 1 right, so 2
            // filters only the right.
            if (b.params.lChannel != -1 && !(b.params.lChannel & (1 << c)))
                continue;
            double z1 = b.z1[c], z2 = b.z2[c];
            for (int i = 0; i < frames; ++i) {
                const double x = stereo[2 * i + c];
                const double y = b.b0 * x + z1;  // transposed direct form II
                z1 = b.b1 * x - b.a1 * y + z2;
                z2 = b.b2 * x - b.a2 * y;
                stereo[2 * i + c] = float(y);
            }
            b.z1[c] = z1;
            b.z2[c] = z2;
        }
    }
}

void PeakEq::ResetState()
{
    for (Band& b : bands)
        b.z1[0] = b.z1[1] = b.z2[0] = b.z2[1] = 0;
}
