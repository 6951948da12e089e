/*
 * Turns each frame's magnitudes into rows for the bars and peak markers. It then either draws only
 * the bars that moved straight into the panel's window, or paints the whole frame into the buffer
 * and copies it out. PlaceBars scales and groups PickData1 and lets the heights fall, and
 * PaintBars cuts the bars from the gradient that Resized builds. DrawChanged works from the rows
 * and Look recorded when the panel last came to show a frame: FShownPeak, FShownTop, FShownLook
 * and FShownAt, set after a copy that yields a new panel frame or inside DrawChanged itself.
 * Methods that change drawing state hold frames off with FramesHeld first.
 */
#include "vis/TSpectrum.h"

#include "audio/TBassSimple.h"
#include "audio/bass.h"
#include "platform/NativeBlitter.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kFft512 = 0x80000001;  // 512-sample FFT: 256 magnitudes
}

TSpectrum::TSpectrum(TBassSimple* player, QWidget* panel, int milisecond)
    : TBassSimpleVis(player, panel, milisecond)
{
    InitVis();
}

TSpectrum::~TSpectrum()
{
    EndFrames();
}

void TSpectrum::InitVis()
{
    PenColor = 558104;  // red 24, green 132, blue 8
    DrawType = 1;
    DrawX = 1;
    BitmapSpectrum = QImage(VisBuff.size(), QImage::Format_RGB32);
    Resized();
    std::fill(std::begin(FFTPeacks), std::end(FFTPeacks), 0.0f);
    std::fill(std::begin(FFTFallOff), std::end(FFTFallOff), 0.0f);
    std::fill(std::begin(PickData1), std::end(PickData1), 0.0f);
    const auto& ref = SpectrumMath::SpectrumReference();
    std::copy(ref.begin(), ref.end(), PickData2);
}

void TSpectrum::StartDraw()
{
    // Frames on the frame thread wait until this returns, so none reads the gradient or references
    // half-changed.
    FramesHeld held(*this);
    Resized();
    const auto& ref = SpectrumMath::SpectrumReference();
    // References are set from SpectrumReference times the current mnogMatrix each time drawing
    // starts.
    for (int i = 0; i < SpectrumMath::kBins; ++i)
        PickData2[i] = ref[i] * mnogMatrix;
    TBassSimpleVis::StartDraw();
}

void TSpectrum::SetMainWindowLook(int width)
{
    FramesHeld held(*this);
    LineWidth = 5;
    mnogMatrix = 0.7f;
    mnog = 0.9f;
    LineFall = 3.5f;
    SetWidth(width);
    // One bar per 5 pixels plus one, so width 250 gives 51 bars; RenderFrame clamps the count to
    // SpectrumMath's range.
    LineCount = Width() / 5 + 1;
}

void TSpectrum::DrawFrame()
{
    DrawSpectrum(paintBox, DrawX, DrawY);
}

void TSpectrum::Resized()
{
    FramesHeld held(*this);
    // The gradient follows the panel; before the panel exists it follows the buffer.
    const QSize size = paintBox ? paintBox->size() : VisBuff.size();
    if (BitmapSpectrum.size() != size)
        BitmapSpectrum = QImage(size, QImage::Format_RGB32);
    if (BitmapSpectrum.isNull())
        return;
    BitmapSpectrum.fill(SpectrumMath::PixelFromColorRef(PenColor));
    // The top rows blend from PenColor2 down to PenColor, and the rows below keep the PenColor
    // fill; height 100 with PenCenter 0.8 gives 80 blended rows.
    const int rows = std::clamp(SpectrumMath::RoundHalfEven(size.height() * double(PenCenter)), 0,
                                size.height());
    for (int y = 0; y < rows; ++y) {
        const uint32_t px = SpectrumMath::GradientPixel(PenColor2, PenColor, y, rows);
        auto* line = reinterpret_cast<uint32_t*>(BitmapSpectrum.scanLine(y));
        std::fill(line, line + size.width(), px);
    }
}

void TSpectrum::DrawSpectrum(QPaintDevice* target, int X, int Y)
{
    FramesHeld held(*this);
    if (!bassObj)
        return;
    const DWORD got = BASS_ChannelGetData(bassObj->Stream, PickData1, kFft512);
    if (got == DWORD(-1))
        return;  // the channel went away meanwhile: drop the frame
    RenderFrame(target, X, Y);
}

void TSpectrum::DrawMagnitudes(const float* magnitudes, QPaintDevice* target, int X, int Y)
{
    FramesHeld held(*this);
    std::memcpy(PickData1, magnitudes, sizeof PickData1);
    RenderFrame(target, X, Y);
}

const QImage& TSpectrum::ShownFrame()
{
    FramesHeld held(*this);
    // When frames went straight to the window, the buffer is redrawn from the rows and look
    // recorded for the panel's frame.
    if (BufferBehind()) {
        FillBuffer();
        PaintBars(FShownPeak, FShownTop, FShownLook.x, FShownLook.y);
    }
    return VisBuff;
}

TSpectrum::Look TSpectrum::CurrentLook(int X, int Y) const
{
    // The gradient's cacheKey changes whenever Resized refills or replaces it, so a new gradient
    // makes the looks differ and forces a whole frame.
    return { X, Y, LineCount, LineWidth, DrawType, PeakShow, FrmClear, UseBkg, PeakColor, BkgColor,
             BitmapSpectrum.cacheKey(), VisBuff.size() };
}

void TSpectrum::RenderFrame(QPaintDevice* target, int X, int Y)
{
    // The clamped count is stored back, so the loops here and in DrawChanged stay within the
    // arrays.
    LineCount = SpectrumMath::ClampLineCount(LineCount);
    PlaceBars(Y);
    if (target == paintBox.data() && DrawChanged(X, Y))
        return;
    if (FrmClear || BufferBehind())
        FillBuffer();
    PaintBars(FPeakRow, FTopRow, X, Y);
    // Comparing PanelFrames before and after tells whether the copy reached the panel; only then
    // are its rows recorded as shown.
    const uint64_t before = PanelFrames();
    CopyToTarget(target);
    if (target != paintBox.data() || PanelFrames() == before)
        return;
    // The panel shows these bars now.
    std::copy(std::begin(FPeakRow), std::end(FPeakRow), FShownPeak);
    std::copy(std::begin(FTopRow), std::end(FTopRow), FShownTop);
    FShownLook = CurrentLook(X, Y);
    FShownAt = PanelFrames();
}

void TSpectrum::PlaceBars(int Y)
{
    using namespace SpectrumMath;
    ScaleBins(PickData1, PickData2, mnog);
    GroupBars(PickData1, LineCount);
    const int H = VisBuff.height();
    const int bottom = H + Y;
    for (int i = 0; i < LineCount; ++i) {
        // Heights are in pixels: with H 60, a value of 0.5 gives 30, the marker and bar move
        // towards it at PeakFall and LineFall, and a height of 30 with Y 0 becomes row 30.
        const int d = RoundHalfEven(H * double(PickData1[i]));
        FFTPeacks[i] = FallTowards(FFTPeacks[i], d, PeakFall);
        FFTFallOff[i] = FallTowards(FFTFallOff[i], d, LineFall);
        FPeakRow[i] = bottom - RoundHalfEven(FFTPeacks[i]);
        FTopRow[i] = bottom - RoundHalfEven(FFTFallOff[i]);
    }
}

void TSpectrum::PaintBars(const int* peaks, const int* tops, int X, int Y)
{
    const int bottom = VisBuff.height() + Y;
    const uint32_t peakPx = SpectrumMath::PixelFromColorRef(PeakColor);
    for (int i = 0; i < LineCount; ++i) {
        const int p = peaks[i], f = tops[i];
        // Style 0 draws one-pixel columns side by side, with the marker over the bar. Style 1
        // spaces LineWidth-wide bars one pixel apart, so LineWidth 5 puts bar 2 at X+12. Other
        // values draw nothing.
        if (DrawType == 0) {
            CopyColumn(X + i, X + i + 1, f, bottom);
            if (PeakShow)
                FillRow(X + i, X + i + 1, p, peakPx);
        } else if (DrawType == 1) {
            const int x0 = X + i * (LineWidth + 1);
            if (PeakShow)  // first, so the bar's top covers a marker that sits on it
                FillRow(x0, x0 + LineWidth, p, peakPx);
            CopyColumn(x0, x0 + LineWidth, f, bottom);
        }
    }
}

bool TSpectrum::DrawChanged(int X, int Y)
{
    // A whole frame is used instead whenever the window may hold something other than the recorded
    // bars: another style, a background, no recorded frame, a panel frame since, or a changed look
    // or size.
    NativeBlitter* blitter = DirectBlitter();
    // Only over bars drawn with the same look on a cleared plain background, which the panel
    // still shows.
    if (!blitter || DrawType != 1 || !FrmClear || UseBkg || FShownAt == 0 || FShownAt != PanelFrames()
        || BitmapSpectrum.size() != VisBuff.size() || !(FShownLook == CurrentLook(X, Y)))
        return false;
    if (!blitter->Keeps(BitmapSpectrum))
        blitter->Keep(BitmapSpectrum);
    const QRect frame = VisBuff.rect();
    const int bottom = frame.height() + Y;
    FClears.clear();
    FMarks.clear();
    FBars.clear();
    // Each bar that moved is drawn again from the highest to the lowest row its marker or top
    // was at in either frame: the background, the marker where the bar does not cover it, the bar
    // out of the gradient; as a whole frame draws them.
    for (int i = 0; i < LineCount; ++i) {
        const int p = FPeakRow[i], f = FTopRow[i], wasP = FShownPeak[i], wasF = FShownTop[i];
        if (f == wasF && (!PeakShow || p == wasP))
            continue;
        // The span covers both frames' tops and, with markers, both one-pixel marker rows: f 40,
        // wasF 30, p 25 and wasP 20 give rows 20 to 39.
        int lo = std::min(f, wasF), hi = std::max(f, wasF);
        if (PeakShow) {
            lo = std::min({ lo, p, wasP });
            hi = std::max({ hi, p + 1, wasP + 1 });
        }
        const QRect column = QRect(X + i * (LineWidth + 1), lo, LineWidth, hi - lo) & frame;
        if (column.isEmpty())
            continue;
        FClears.push_back(column);
        // Only the part at or below the new top is bar; in that example none is, so the span
        // becomes background with the marker at row 25.
        const QRect bar = column & QRect(column.left(), f, column.width(), bottom - f);
        if (!bar.isEmpty())
            FBars.push_back(bar);
        if (PeakShow && p >= column.top() && p <= column.bottom() && !bar.contains(column.left(), p))
            FMarks.push_back(QRect(column.left(), p, column.width(), 1));
    }
    std::copy(std::begin(FPeakRow), std::end(FPeakRow), FShownPeak);
    std::copy(std::begin(FTopRow), std::end(FTopRow), FShownTop);
    if (FClears.empty())
        return true;  // the panel shows this frame already
    // Background first, then markers, then bars, so later rectangles cover earlier ones as a whole
    // frame would.
    blitter->Fill(FClears.data(), FClears.size(), SpectrumMath::PixelFromColorRef(BkgColor));
    blitter->Fill(FMarks.data(), FMarks.size(), SpectrumMath::PixelFromColorRef(PeakColor));
    for (const QRect& bar : FBars)
        blitter->CopyKept(bar, bar.topLeft());
    DirectDrawn();
    FShownAt = PanelFrames();
    return true;
}

void TSpectrum::CopyColumn(int x0, int x1, int top, int bottom)
{
    // Clipped to both images, since the gradient follows the panel and may differ in size from the
    // buffer.
    x0 = std::max(x0, 0);
    x1 = std::min({x1, VisBuff.width(), BitmapSpectrum.width()});
    top = std::max(top, 0);
    bottom = std::min({bottom, VisBuff.height(), BitmapSpectrum.height()});
    if (x0 >= x1 || top >= bottom)
        return;
    // Raw rows: scanLine() would check for sharing on every row.
    const qsizetype dstStride = VisBuff.bytesPerLine(), srcStride = BitmapSpectrum.bytesPerLine();
    uchar* dst = VisBuff.bits() + top * dstStride + x0 * 4;
    const uchar* src = BitmapSpectrum.constBits() + top * srcStride + x0 * 4;
    const size_t bytes = size_t(x1 - x0) * 4;
    for (int y = top; y < bottom; ++y, dst += dstStride, src += srcStride)
        std::memcpy(dst, src, bytes);
}

void TSpectrum::FillRow(int x0, int x1, int y, uint32_t pixel)
{
    if (y < 0 || y >= VisBuff.height())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, VisBuff.width());
    if (x0 >= x1)
        return;
    auto* line = reinterpret_cast<uint32_t*>(VisBuff.scanLine(y));
    std::fill(line + x0, line + x1, pixel);
}
