#include "vis/TBassSimpleVis.h"

#include "audio/TBassSimple.h"
#include "audio/bass.h"
#include "platform/NativeBlitter.h"
#include "vis/SpectrumMath.h"
#include "vis/TFrameTimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cstring>

namespace {
// Set on the frame thread while it draws a frame of ours.
thread_local bool tInFrame = false;
}

TBassSimpleVis::TBassSimpleVis(TBassSimple* player, QWidget* panel, int milisecond)
    : bassObj(player), Timer(new TFrameTimer(this)), paintBox(panel)
{
    Timer->setInterval(milisecond);
    connect(Timer, &TFrameTimer::timeout, this, &TBassSimpleVis::TimerTick);
    const QSize size = panel ? panel->size() : QSize(0, 0);
    VisBuff = QImage(size, QImage::Format_RGB32);
    BackBmp = QImage(size, QImage::Format_RGB32);
    VisBuff.fill(Qt::black);
    BackBmp.fill(Qt::black);
    if (panel) {
        panelShown = panel->isVisible();
        panel->installEventFilter(this);
    }
}

TBassSimpleVis::~TBassSimpleVis()
{
    EndFrames();
    if (paintBox)
        paintBox->removeEventFilter(this);
}

TBassSimpleVis::FramesHeld::FramesHeld(TBassSimpleVis& vis)
    : FVis(tInFrame ? nullptr : &vis)
{
    if (!FVis)
        return;
    ++FVis->held;
    FVis->PauseFrames();
}

TBassSimpleVis::FramesHeld::~FramesHeld()
{
    if (FVis && --FVis->held == 0 && FVis->frameJob)
        FVis->UpdateTimer();
}

void TBassSimpleVis::EndFrames()
{
    frameJob.reset();
    onThread = false;
}

TBassSimpleVis::Tick TBassSimpleVis::TickFor() const
{
    // The channel's state as the sound layer has it, which the frame thread may ask too.
    switch (BASS_ChannelIsActive(bassObj->Stream)) {
    case BASS_ACTIVE_PLAYING:
    case BASS_ACTIVE_STALLED:
        return Tick::Draw;
    case BASS_ACTIVE_PAUSED:
        return Tick::Keep;  // the last frame stays
    default:
        return Tick::Clear;
    }
}

void TBassSimpleVis::RunTick()
{
    try {
        switch (TickFor()) {
        case Tick::Draw:
            DrawFrame();
            break;
        case Tick::Keep:
            break;
        case Tick::Clear:
            ClearFrame();
        }
    } catch (...) {
        // A frame that fails is simply not shown; the next tick tries again.
    }
}

void TBassSimpleVis::TimerTick()
{
    if (!bassObj)
        return;
    RunTick();
    if (blitter && !frameJob) {
        // Frames go straight into the panel's window: the next ones are drawn on the frame thread.
        frameJob = std::make_unique<TFrameThread::Job>(Timer->interval(), [this] { FrameStep(); });
        UpdateTimer();
    }
}

void TBassSimpleVis::FrameStep()
{
    tInFrame = true;
    RunTick();
    tInFrame = false;
}

void TBassSimpleVis::FillBuffer()
{
    bufferBehind = false;
    if (VisBuff.isNull())
        return;
    VisBuff.fill(SpectrumMath::PixelFromColorRef(BkgColor));
    if (!UseBkg || BackBmp.isNull())
        return;
    // A background smaller than the buffer covers only its own part.
    const size_t w = size_t(std::min(BackBmp.width(), VisBuff.width())) * 4;
    const int h = std::min(BackBmp.height(), VisBuff.height());
    uchar* dst = VisBuff.bits();
    const uchar* src = BackBmp.constBits();
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + y * VisBuff.bytesPerLine(), src + y * BackBmp.bytesPerLine(), w);
}

void TBassSimpleVis::Clear()
{
    FramesHeld held(*this);
    ClearFrame();
}

void TBassSimpleVis::ClearFrame()
{
    FillBuffer();
    CopyToTarget(paintBox);
}

void TBassSimpleVis::StartDraw()
{
    drawing = true;
    UpdateTimer();
}

void TBassSimpleVis::StopDraw()
{
    drawing = false;
    UpdateTimer();
    Clear();
}

void TBassSimpleVis::UpdateTimer()
{
    if (tInFrame)
        return;
    // Frames nobody can see cost a wake-up every period: they run only while they can be seen.
    const bool run = drawing && panelShown;
    if (run && frameJob && paintBox) {
        Timer->stop();
        if (held == 0 && !resumePending && !onThread) {
            panelSize = paintBox->size();
            onThread = true;
            frameJob->Start();
        }
        return;
    }
    PauseFrames();
    if (run)
        Timer->start();
    else
        Timer->stop();
}

void TBassSimpleVis::PauseFrames()
{
    if (!onThread)
        return;
    frameJob->Stop();
    onThread = false;
}

void TBassSimpleVis::SetBackGround(bool Active, const QImage& BkgCanvas)
{
    FramesHeld held(*this);
    UseBkg = Active;
    if (BackBmp.isNull() || BkgCanvas.isNull())
        return;
    QPainter p(&BackBmp);
    p.drawImage(0, 0, BkgCanvas);
}

void TBassSimpleVis::SetWidth(int value)
{
    ResizeBuffer(value, Height());
}

void TBassSimpleVis::ResizeBuffer(int width, int height)
{
    FramesHeld held(*this);
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width != VisBuff.width() || height != VisBuff.height()) {
        VisBuff = QImage(width, height, QImage::Format_RGB32);
        VisBuff.fill(SpectrumMath::PixelFromColorRef(BkgColor));
    }
    if (paintBox)
        paintBox->resize(width, height);
    Resized();
}

void TBassSimpleVis::CopyToTarget(QPaintDevice* target)
{
    if (!target || VisBuff.isNull())
        return;
    if (target == paintBox.data()) {
        // The frame goes straight onto the panel, outside its own paint cycle: the panel's next
        // paint for any other reason shows its own look (its caption) again. On the frame thread
        // the panel is shown and has a blitter, or the frames would not be there.
        if (!tInFrame && !paintBox->isVisible())
            return;
        if (tInFrame) {
            if (!PutFrame(QRect(QPoint(0, 0), panelSize) & VisBuff.rect())) {
                ++panelFrames;
                return;  // the same pixels are on the panel already
            }
        } else {
            if (panelHoldsLast && lastShownValid && VisBuff == lastShown) {
                ++panelFrames;
                return;  // the same pixels are on the panel already
            }
            if (!BlitDirect()) {
                // The frame covers the whole panel: while it is copied the panel counts as opaque,
                // so nothing beneath it (the player panel and its style) is painted again.
                const bool opaque = paintBox->testAttribute(Qt::WA_OpaquePaintEvent);
                paintBox->setAttribute(Qt::WA_OpaquePaintEvent, true);
                blitting = true;
                paintBox->repaint();
                blitting = false;
                paintBox->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
            }
            KeepShown();
        }
        panelHoldsLast = VisBuff.size() == (tInFrame ? panelSize : paintBox->size());
        ++framesShown;
        ++panelFrames;
        return;
    }
    if (target->devType() != QInternal::Image)
        return;
    auto* image = static_cast<QImage*>(target);
    if (image->format() != VisBuff.format())
        return;
    const int h = std::min(image->height(), VisBuff.height());
    const qsizetype dstStride = image->bytesPerLine(), srcStride = VisBuff.bytesPerLine();
    uchar* dst = image->bits();
    const uchar* src = VisBuff.constBits();
    if (dstStride == srcStride) {
        std::memcpy(dst, src, size_t(srcStride) * h);
    } else {
        const size_t w = size_t(std::min(image->width(), VisBuff.width())) * 4;
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + y * dstStride, src + y * srcStride, w);
    }
    ++framesShown;
}

bool TBassSimpleVis::BlitDirect()
{
    // The pixel ratio is asked when the blitter is made (and again after a change of screen):
    // asking the screen on every frame costs more than the copy.
    const WId window = paintBox->internalWinId();
    if (!window) {
        // The panel gets a window of its own once the main window is on the screen (before that
        // it would only delay the first picture), so that frames are put into it directly,
        // leaving the main window's backing store alone. Its parents get windows too (the
        // toolkit moves a native window only with native parents); its siblings stay windowless.
        const QWindow* top = paintBox->window()->windowHandle();
        if (NativeBlitter::Possible() && top && top->isExposed()) {
            QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
            paintBox->setAttribute(Qt::WA_NativeWindow);
        }
        return false;  // this frame still goes through the toolkit
    }
    if (!blitter || blitter->Window() != window) {
        if (paintBox->devicePixelRatioF() != 1.0)
            return false;
        blitter = NativeBlitter::Create(window);
        if (!blitter)
            return false;
    }
    PutFrame(QRect(QPoint(0, 0), paintBox->size()) & VisBuff.rect());
    return true;
}

void TBassSimpleVis::KeepShown()
{
    // Kept in a buffer of its own: sharing VisBuff would copy it on the next frame's write.
    if (lastShown.size() != VisBuff.size() || lastShown.format() != VisBuff.format())
        lastShown = VisBuff.copy();
    else
        std::memcpy(lastShown.bits(), VisBuff.constBits(), size_t(VisBuff.sizeInBytes()));
    lastShownValid = true;
}

NativeBlitter* TBassSimpleVis::DirectBlitter() const
{
    return tInFrame && blitter && panelHoldsLast && VisBuff.size() == panelSize ? blitter.get() : nullptr;
}

void TBassSimpleVis::DirectDrawn()
{
    lastShownValid = false;
    bufferBehind = true;
    blitter->Flush();
    ++framesShown;
    ++panelFrames;
}

bool TBassSimpleVis::PutFrame(const QRect& panel)
{
    // What a repaint would show: the buffer over the panel, clipped to it. When the panel holds
    // the last frame, only what changed goes: runs of changed columns from their first changed
    // row to their last (a bar that moved is a few rows of its own width).
    if (panelHoldsLast && lastShownValid && lastShown.size() == VisBuff.size() && lastShown.format() == VisBuff.format()) {
        if (!PutChanged(panel))
            return false;
    } else {
        blitter->PutImage(VisBuff, panel, panel.topLeft());
        KeepShown();
    }
    blitter->Flush();
    return true;
}

bool TBassSimpleVis::PutChanged(const QRect& panel)
{
    const int w = panel.width(), h = panel.height();
    changedTop.assign(size_t(std::max(w, 0)), h);
    changedBottom.assign(size_t(std::max(w, 0)), -1);
    for (int y = 0; y < h; ++y) {
        const auto* now = reinterpret_cast<const uint32_t*>(VisBuff.constScanLine(y));
        const auto* was = reinterpret_cast<const uint32_t*>(lastShown.constScanLine(y));
        if (std::memcmp(now, was, size_t(w) * 4) == 0)
            continue;
        for (int x = 0; x < w; ++x)
            if (now[x] != was[x]) {
                changedTop[x] = std::min(changedTop[x], y);
                changedBottom[x] = y;
            }
    }
    changedRuns.clear();
    for (int x = 0; x < w;) {
        if (changedBottom[x] < 0) {
            ++x;
            continue;
        }
        int top = changedTop[x], bottom = changedBottom[x], end = x + 1;
        for (; end < w && changedBottom[end] >= 0; ++end) {
            top = std::min(top, changedTop[end]);
            bottom = std::max(bottom, changedBottom[end]);
        }
        // One request each: small ones wait in the X library's buffer for the flush, where one
        // larger than its free space would be written out on its own at once.
        changedRuns.push_back(QRect(x, top, end - x, bottom - top + 1));
        x = end;
    }
    // Only what went is copied to lastShown, the rest is the same already.
    uchar* kept = lastShown.bits();
    const uchar* frame = VisBuff.constBits();
    const qsizetype stride = VisBuff.bytesPerLine();
    for (const QRect& r : changedRuns) {
        blitter->PutImage(VisBuff, r, r.topLeft());
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(kept + y * stride + r.left() * 4, frame + y * stride + r.left() * 4, size_t(r.width()) * 4);
    }
    return !changedRuns.empty();
}

bool TBassSimpleVis::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != paintBox.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        if (blitting) {
            QPainter p(paintBox);
            p.drawImage(0, 0, VisBuff);
            return true;
        }
        if (onThread || resumePending) {
            // No frame reaches the window before the panel's own picture has: they go on once
            // this paint has been sent, after the event that runs it.
            PauseFrames();
            if (!resumePending) {
                resumePending = true;
                QMetaObject::invokeMethod(this, [this] {
                    resumePending = false;
                    UpdateTimer();
                }, Qt::QueuedConnection);
            }
        }
        panelHoldsLast = false;  // the panel draws its own look (its caption) now
        break;
    case QEvent::Show:
        panelShown = true;
        UpdateTimer();
        break;
    case QEvent::Hide:
        PauseFrames();
        panelShown = false;
        panelHoldsLast = false;
        UpdateTimer();
        break;
    case QEvent::Resize: {
        FramesHeld held(*this);
        panelHoldsLast = false;
        break;
    }
    case QEvent::ScreenChangeInternal: {
        FramesHeld held(*this);
        EndFrames();  // the new screen's pixel ratio decides again
        blitter.reset();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
