#include "TShownPacer.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QTimer>
#include <QWidget>

TShownPacer::TShownPacer(QWidget* window, QTimer* idle, int shownMs, int hiddenMs, QLabel* banner)
    : QObject(window)
    , FWindow(window)
    , FIdle(idle)
    , FBanner(banner)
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
    QMovie* movie = FBanner ? FBanner->movie() : nullptr;
    if (movie && movie->state() != QMovie::NotRunning)
        movie->setPaused(!seen);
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
