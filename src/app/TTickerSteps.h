#pragma once
// The ticker's steps on the frame thread, drawn straight into the ticker's native window (X11).
// A step is a copy from the text strip kept in the X server and the background beside it: it
// needs nothing of the toolkit, so the program's event loop is not woken fifty times a second for
// it. The steps keep to the 20-ms grid of the monotonic clock that the frame clock uses.
//
// The UI thread owns the ticker: it starts the steps with the line as it stands, stops them
// before it changes anything, and renders a new strip when the thread asks for one (`wantStrip`
// is called on the stepping thread; it must only queue the request). Between Start and Stop the
// thread owns the offset.
#include <QRgb>

#include "vis/TFrameThread.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class NativeBlitter;

class TTickerSteps {
public:
    static constexpr int StepMs = 20;

    // What a step draws. Widths and offsets in pixels.
    struct Line {
        int width = 0, height = 0;  // of the ticker
        int textWidth = 0;
        bool hasInk = false;        // the text draws something
        QRgb background = 0;
        unsigned strip = 0;         // kept picture of text columns [stripLeft, stripLeft + stripWidth), 0 none
        int stripLeft = 0, stripWidth = 0;
    };

    // `blitter` draws into the ticker's window; made on the UI thread, used by the stepping
    // thread only from here on.
    TTickerSteps(std::unique_ptr<NativeBlitter> blitter, std::function<void()> wantStrip);
    ~TTickerSteps();  // stops the steps
    TTickerSteps(const TTickerSteps&) = delete;
    TTickerSteps& operator=(const TTickerSteps&) = delete;

    // Steps from `offset` (left edge of the text) on. UI thread.
    void Start(int offset, const Line& line);
    // No step runs once it returns; gives the offset reached. UI thread.
    int Stop();
    bool Running() const;
    int Offset() const;
    // The offset of the step that waits for a strip (its columns are not in the strip).
    int WantedOffset() const;
    // Replaces the strip. `keep` runs under the same lock and gives the strip's picture (it puts
    // the new picture into the server), so no step copies from a picture being replaced. UI thread.
    void SetStrip(const std::function<unsigned()>& keep, int stripLeft, int stripWidth);

private:
    void Step();
    void StepLocked(std::unique_lock<std::mutex>& lock);
    bool Covered(int left, int right) const;

    std::unique_ptr<NativeBlitter> FBlit;  // used by the thread
    std::function<void()> FWantStrip;
    mutable std::mutex FMutex;              // guards everything below
    std::condition_variable FChanged;
    Line FLine;
    int FOffset = 0;
    int FWanted = 0;
    bool FAsked = false;    // a strip was asked for and has not come yet
    bool FRunning = false;
    bool FDrawing = false;  // a step draws with the lock released
    TFrameThread::Job FJob;  // last: its steps end before the rest goes
};
