#include "TTickerSteps.h"

#include "platform/NativeBlitter.h"

#include <QRect>

#include <algorithm>
#include <chrono>

namespace {
// How long a step waits for a strip it asked for before it leaves its picture out (the next step
// draws the whole ticker again).
constexpr auto kStripWait = std::chrono::milliseconds(15);
}

TTickerSteps::TTickerSteps(std::unique_ptr<NativeBlitter> blitter, std::function<void()> wantStrip)
    : FBlit(std::move(blitter))
    , FWantStrip(std::move(wantStrip))
    , FJob(StepMs, [this] { Step(); })
{
}

TTickerSteps::~TTickerSteps()
{
    Stop();
}

void TTickerSteps::Start(int offset, const Line& line)
{
    {
        std::lock_guard lock(FMutex);
        FLine = line;
        FOffset = offset;
        FAsked = false;
        FRunning = true;
    }
    FJob.Start();
}

int TTickerSteps::Stop()
{
    {
        std::lock_guard lock(FMutex);
        FRunning = false;  // a step waiting for a strip gives up
    }
    FChanged.notify_all();
    FJob.Stop();  // a step under way ends first
    std::lock_guard lock(FMutex);
    return FOffset;
}

bool TTickerSteps::Running() const
{
    std::lock_guard lock(FMutex);
    return FRunning;
}

int TTickerSteps::Offset() const
{
    std::lock_guard lock(FMutex);
    return FOffset;
}

int TTickerSteps::WantedOffset() const
{
    std::lock_guard lock(FMutex);
    return FWanted;
}

void TTickerSteps::SetStrip(const std::function<unsigned()>& keep, int stripLeft, int stripWidth)
{
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return !FDrawing; });  // no step copies from the old picture
        FLine.strip = keep();
        FLine.stripLeft = stripLeft;
        FLine.stripWidth = stripWidth;
        FAsked = false;
    }
    FChanged.notify_all();
}

bool TTickerSteps::Covered(int left, int right) const
{
    return FLine.strip && left >= FLine.stripLeft && right <= FLine.stripLeft + FLine.stripWidth;
}

void TTickerSteps::Step()
{
    std::unique_lock lock(FMutex);
    if (FRunning)
        StepLocked(lock);
}

// The same step as the ticker's own: one pixel left, back to the right edge once the text has
// left; then the whole ticker drawn from the strip and the background.
void TTickerSteps::StepLocked(std::unique_lock<std::mutex>& lock)
{
    const Line& l = FLine;
    const int before = FOffset;
    if (--FOffset < -l.textWidth)
        FOffset = l.width;
    if (!l.hasInk)
        return;
    const auto seen = [&](int offset) { return offset < l.width && offset + l.textWidth > 0; };
    if (!seen(before) && !seen(FOffset))
        return;
    const int left = std::max(-FOffset, 0);
    const int right = std::min(l.width - FOffset, l.textWidth);
    if (left < right) {
        if (!Covered(left, right)) {
            FWanted = FOffset;
            if (!FAsked) {
                FAsked = true;
                FWantStrip();
            }
            const int offset = FOffset;
            FChanged.wait_for(lock, kStripWait, [&] { return !FRunning || Covered(left, right); });
            if (FOffset != offset || !FRunning || !Covered(left, right))
                return;  // not drawn: the next step draws the whole ticker
        }
    }
    // Drawn with the lock released: this thread never waits for the X library's own locks while
    // it holds ours, which the UI thread takes between its X calls. Stop and SetStrip wait for the
    // drawing to end.
    const Line line = l;
    const int offset = FOffset;
    FDrawing = true;
    lock.unlock();
    if (left < right) {
        FBlit->CopyPicture(line.strip, QRect(left - line.stripLeft, 0, right - left, line.height),
                           QPoint(offset + left, 0));
        const QRect sides[2] = { QRect(0, 0, offset + left, line.height),
                                 QRect(offset + right, 0, line.width - offset - right, line.height) };
        FBlit->Fill(sides, 2, line.background);
    } else {
        FBlit->Fill(QRect(0, 0, line.width, line.height), line.background);
    }
    FBlit->Flush();
    lock.lock();
    FDrawing = false;
    FChanged.notify_all();
}
