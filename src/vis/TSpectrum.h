#pragma once
// The spectrum analyser shown in the main window's panel: every tick while the player plays it
// takes a 512-point FFT of what is heard, scales each bin against an adaptive reference, groups
// the bins into bars, lets bars and peak markers fall back slowly and cuts the bars out of a
// prebuilt red-to-green gradient. A frame allocates nothing. On the frame thread, while the
// panel shows the last frame, a frame goes straight into the panel's window as the few X
// requests that draw the bars which moved (the gradient is kept in the X server), leaving the
// buffer behind until it is asked for (ShownFrame). Used from the UI thread; the frames
// may be drawn on the frame thread (see TBassSimpleVis), and the methods here take them back while
// they change the drawing. The public settings are set before drawing starts.
#include "vis/TBassSimpleVis.h"

#include "vis/SpectrumMath.h"

class TSpectrum : public TBassSimpleVis
{
public:
    TSpectrum(TBassSimple* player, QWidget* panel, int milisecond);
    ~TSpectrum() override;

    void DrawFrame() override;  // DrawSpectrum onto the panel at (DrawX, DrawY)
    void InitVis() override;
    void Resized() override;    // rebuilds the gradient at the panel's size
    void StartDraw() override;  // gradient, references := SpectrumReference x mnogMatrix, timer on

    // The look of the main window's spectrum: 5-pixel bars across `width` pixels, gain 0.9 on
    // 0.7 of the reference, bars sinking 3.5 pixels a frame.
    void SetMainWindowLook(int width);

    // Renders one frame from the player's FFT into the buffer and block-copies it to `target`
    // (the panel, or a QImage for off-screen use). A frame whose FFT cannot be read is dropped.
    virtual void DrawSpectrum(QPaintDevice* target, int X, int Y);

    // The same frame from given magnitudes (256 values) instead of the player's FFT.
    void DrawMagnitudes(const float* magnitudes, QPaintDevice* target, int X, int Y);

    // The buffer holding the frame the panel shows (drawn again if frames went straight into the
    // panel's window since).
    const QImage& ShownFrame();

    QImage BitmapSpectrum;  // the gradient the bars are cut from; panel-sized
    float mnog = 1.0f;         // gain on the scaled values
    float mnogMatrix = 0.8f;   // factor on SpectrumReference when drawing starts
    int LineCount = 50;        // bars, 3..255 (clamped value stored back by each frame)
    int LineWidth = 3;         // bar width in pixels (style 1)
    bool PeakShow = true;
    float PeakFall = 0.7f;     // pixels a peak marker sinks per frame
    float LineFall = 3.0f;     // pixels a bar sinks per frame
    uint32_t PeakColor = 9868950;  // grey 150
    uint32_t PenColor2 = 255;      // red: top of the gradient
    float PenCenter = 0.8f;        // fraction of the height where the gradient reaches PenColor

    // Shown state, for tests: heights in pixels and the reference of each bin.
    float PeakHeight(int bar) const { return FFTPeacks[bar]; }
    float BarHeight(int bar) const { return FFTFallOff[bar]; }
    float Reference(int bin) const { return PickData2[bin]; }

protected:
    float FFTPeacks[SpectrumMath::kBins];   // peak marker heights, pixels
    float FFTFallOff[SpectrumMath::kBins];  // shown bar heights, pixels
    float PickData1[SpectrumMath::kBins];   // magnitudes, then scaled values, then bar values
    float PickData2[SpectrumMath::kBins];   // reference level of each bin

private:
    // What the bars are drawn with: the panel showing bars drawn with the same look needs only
    // the bars that moved drawn again.
    struct Look {
        int x, y, lineCount, lineWidth, drawType;
        bool peakShow, frmClear, useBkg;
        uint32_t peak, background;
        qint64 gradient;
        QSize size;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook(int X, int Y) const;
    void RenderFrame(QPaintDevice* target, int X, int Y);  // PickData1 holds the magnitudes
    void PlaceBars(int Y);  // steps from scaling to the rows of markers and tops, on PickData1
    void PaintBars(const int* peaks, const int* tops, int X, int Y);  // into the buffer
    // The bars that moved since the panel's frame, straight into its window; false when that
    // cannot be done for this frame (then it is drawn into the buffer and put from there).
    bool DrawChanged(int X, int Y);
    void CopyColumn(int x0, int x1, int top, int bottom);  // gradient -> buffer, clipped
    void FillRow(int x0, int x1, int y, uint32_t pixel);   // clipped, x1 excluded

    int FPeakRow[SpectrumMath::kBins] = {};  // this frame's marker and top rows of each bar
    int FTopRow[SpectrumMath::kBins] = {};
    int FShownPeak[SpectrumMath::kBins] = {};  // the same of the frame the panel shows
    int FShownTop[SpectrumMath::kBins] = {};
    Look FShownLook{};
    uint64_t FShownAt = 0;  // PanelFrames() when the panel came to show them; 0: never
    std::vector<QRect> FClears, FMarks, FBars;  // DrawChanged's rectangles, reused
};
