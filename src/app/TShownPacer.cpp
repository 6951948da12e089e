#include "TShownPacer.h"

#include <QEvent>
#include <QWidget>

TShownPacer::TShownPacer(QWidget* shown, std::function<void(bool)> animate)
    : QObject(shown)
    , FShown(shown)
    , FAnimate(std::move(animate))
{
    // A widget is told when it or a parent is shown or hidden; only its window is told when it
    // is minimised.
    shown->installEventFilter(this);
    if (shown->window() != shown)
        shown->window()->installEventFilter(this);
    Apply();
}

bool TShownPacer::Seen(const QWidget* widget)
{
    return widget->isVisible() && !widget->window()->isMinimized();
}

void TShownPacer::Apply()
{
    if (FAnimate)
        FAnimate(Seen(FShown));
}

bool TShownPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FShown || watched == FShown->window()) {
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
