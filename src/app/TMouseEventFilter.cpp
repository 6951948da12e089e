/*
 * Passes each mouse move and button release of one widget to the given callables without taking
 * the event from the widget; the filter is made the widget's child and is installed on it when
 * constructed.
 */
#include "app/TMouseEventFilter.h"

#include <QMouseEvent>
#include <QWidget>

TMouseEventFilter::TMouseEventFilter(QWidget* widget, THandler onMove, THandler onRelease)
    : QObject(widget), FOnMove(std::move(onMove)), FOnRelease(std::move(onRelease))
{
    widget->installEventFilter(this);
}

bool TMouseEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Observed only: the widget still gets every event.
    if (event->type() == QEvent::MouseMove && FOnMove)
        FOnMove(static_cast<QMouseEvent*>(event));
    else if (event->type() == QEvent::MouseButtonRelease && FOnRelease)
        FOnRelease(static_cast<QMouseEvent*>(event));
    return QObject::eventFilter(watched, event);
}
