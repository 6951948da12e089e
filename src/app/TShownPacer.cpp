#include "TShownPacer.h"

#include <QEvent>
#include <QWidget>

TShownPacer::TShownPacer(QWidget* window, std::function<void(bool)> animate)
    : QObject(window)
    , FWindow(window)
    , FAnimate(std::move(animate))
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
    if (FAnimate)
        FAnimate(Seen(FWindow));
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
