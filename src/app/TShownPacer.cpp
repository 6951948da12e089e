#include "TShownPacer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

TShownPacer::TShownPacer(QWidget* window, QTimer* idle, int shownMs, int hiddenMs, std::function<void(bool)> animate)
    : QObject(window)
    , FWindow(window)
    , FIdle(idle)
    , FAnimate(std::move(animate))
    , FShownMs(shownMs)
    , FHiddenMs(hiddenMs)
{
    window->installEventFilter(this);
    Apply();
}

bool TShownPacer::Seen(const QWidget* window)
{
    return window->isVisible() && !window->isMinimized();
}

void TShownPacer::Apply()
{
    const bool seen = Seen(FWindow);
    if (FIdle) {
        const int interval = seen ? FShownMs : FHiddenMs;
        if (FIdle->interval() != interval)
            FIdle->setInterval(interval);  // keeps it running when it runs
    }
    if (FAnimate)
        FAnimate(seen);
}

bool TShownPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWindow) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            Apply();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
