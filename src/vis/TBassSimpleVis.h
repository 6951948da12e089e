#pragma once
// Base of a visualiser that paints the player's sound into a panel of a window. It owns a
// panel-sized frame buffer, a background picture and the frame timer; subclasses fill in the
// drawing through the virtual hooks. It is used from the UI thread. On X11, once a frame has gone
// straight into the panel's own window, the frames are drawn on the frame thread (TFrameThread)
// while they run, so they do not wake the event loop; every method here takes them back to this
// thread while it changes what they use, and a subclass does the same (FramesHeld) in its own
// methods that change its drawing's state, and calls EndFrames first in its destructor.
#include "vis/TFrameThread.h"
#include "vis/TFrameTimer.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class NativeBlitter;
class QPaintDevice;
class TBassSimple;

class TBassSimpleVis : public QObject
{
public:
    // Creates the buffers at the panel's size and the stopped frame timer with the given period
    // in milliseconds. A subclass's InitVis is called by the subclass's own constructor (a base
    // constructor cannot reach it).
    TBassSimpleVis(TBassSimple* player, QWidget* panel, int milisecond);
    ~TBassSimpleVis() override;

    virtual void DrawFrame() {}  // draws one frame; called per tick while the player plays
    virtual void InitVis() {}    // sets the subclass's defaults
    virtual void Resized() {}    // after a size change of the buffer and the panel
    virtual void Clear();        // fills the buffer with BkgColor (or the background) and shows it
    virtual void StartDraw();    // frame timer on (ticking while the panel can be seen)
    virtual void StopDraw();     // frame timer off, then Clear
    // Between StartDraw and StopDraw. The timer itself stands still while the panel is hidden
    // (also in a minimised window) and runs again when it is shown.
    bool Drawing() const { return drawing; }

    // Draws `BkgCanvas` into the background picture at (0, 0) at its own size; `Active` decides
    // whether a cleared frame shows it.
    void SetBackGround(bool Active, const QImage& BkgCanvas);

    int Height() const { return VisBuff.height(); }
    int Width() const { return VisBuff.width(); }
    void SetWidth(int value);   // resizes the buffer and the panel, then Resized

    QImage VisBuff;  // frame buffer, Format_RGB32, panel-sized
    int DrawX = 0;   // origin of the drawing inside the buffer
    int DrawY = 0;
    TBassSimple* bassObj;  // not owned
    TFrameTimer* Timer;    // owned; ticks on the common frame clock
    uint32_t BkgColor = 0;         // colours: red in the lowest byte
    uint32_t PenColor = 14184595;  // red 147, green 112, blue 216
    bool FrmClear = true;
    bool UseBkg = false;
    int DrawType = 0;

    // How many times a frame reached the panel (block copies). A frame equal to what the panel
    // already shows is not copied again. For tests and benchmarks.
    int FramesShown() const { return framesShown; }
    // The frames are drawn on the frame thread now.
    bool FramesOnThread() const { return onThread; }

protected:
    // Keeps the frames off the frame thread while it lives (a step under way ends first); they go
    // on there when the last one goes. Does nothing inside a frame.
    class FramesHeld {
    public:
        explicit FramesHeld(TBassSimpleVis& vis);
        ~FramesHeld();
        FramesHeld(const FramesHeld&) = delete;
        FramesHeld& operator=(const FramesHeld&) = delete;

    private:
        TBassSimpleVis* FVis;
    };
    // No frame runs on the frame thread from here on; the first thing a subclass's destructor does.
    void EndFrames();

    void TimerTick();
    void FillBuffer();  // the background colour, then the background picture when UseBkg
    // Block-copies the whole buffer to `target`: the panel (shown at once, outside its own
    // paint cycle; on X11 straight into its native window) or any QImage of at least the
    // buffer's size.
    void CopyToTarget(QPaintDevice* target);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // On the frame thread, while the panel shows the last frame that reached it, at the buffer's
    // size, and has painted nothing of its own since: the blitter into the panel's window, for a
    // subclass that draws only what changed itself. Null otherwise.
    NativeBlitter* DirectBlitter() const;
    // After a frame drawn through DirectBlitter: sends it and counts it as shown. The buffer does
    // not hold it (BufferBehind until the next FillBuffer), and the next frame put from the
    // buffer is put whole.
    void DirectDrawn();
    bool BufferBehind() const { return bufferBehind; }
    // Counts the frames that reached the panel, also ones equal to what it showed; a subclass
    // knows from it whether the panel still shows the frame it drew last.
    uint64_t PanelFrames() const { return panelFrames; }

    QImage BackBmp;              // background picture, created at the panel's size
    QPointer<QWidget> paintBox;  // not owned

private:
    void ResizeBuffer(int width, int height);
    void ClearFrame();  // Clear without taking the frames back

    // Runs the frames where they belong now: on the frame thread (once there is a blitter), on
    // the frame timer, or nowhere.
    void UpdateTimer();
    // Takes the frames back from the frame thread.
    void PauseFrames();
    // One frame on the frame thread.
    void FrameStep();
    // What a tick does for the channel's state in the sound layer.
    enum class Tick { Draw, Keep, Clear };
    Tick TickFor() const;
    void RunTick();  // what TickFor says
    // Puts the buffer straight into the panel's native window; false when that cannot be done
    // here (then the panel is repainted through the toolkit).
    bool BlitDirect();
    // Puts the buffer into the blitter's window over `panel` (only what changed when the panel
    // holds lastShown), flushes and keeps what it put in lastShown; false when nothing changed.
    bool PutFrame(const QRect& panel);
    // Puts the parts of `panel` where the buffer differs from lastShown (what the panel shows)
    // and copies them to lastShown; false when there were none.
    bool PutChanged(const QRect& panel);
    void KeepShown();  // lastShown := the buffer

    bool blitting = false;  // the panel's current paint event is our block copy
    bool drawing = false;   // StartDraw has run, StopDraw not since
    bool panelShown = false;  // the panel can be seen (between its show and hide events)
    bool panelHoldsLast = false;  // the panel shows our last frame and has not painted itself since
    QImage lastShown;       // the frame last copied to the panel
    bool lastShownValid = false;  // lastShown is what the panel shows when panelHoldsLast
    bool bufferBehind = false;    // the panel shows a frame drawn directly, not the buffer
    uint64_t panelFrames = 0;     // see PanelFrames
    std::unique_ptr<NativeBlitter> blitter;  // X11 only: frames into the panel's own window
    std::vector<int> changedTop, changedBottom;  // PutChanged's rows of each column, reused
    std::vector<QRect> changedRuns;              // PutChanged's runs, reused
    std::atomic<int> framesShown{0};
    // X11 only, once a frame went through the blitter: the frames on the frame thread. While it
    // runs them (onThread) the UI thread leaves everything the frames use alone.
    std::unique_ptr<TFrameThread::Job> frameJob;
    bool onThread = false;
    int held = 0;                // FramesHeld alive
    bool resumePending = false;  // the frames wait for the panel's own paint to reach the screen
    QSize panelSize;             // the panel's, as the frame thread uses it
};
