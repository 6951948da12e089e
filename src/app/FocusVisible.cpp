#include "FocusVisible.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <utility>

void TFocusVisible::Install()
{
    static QPointer<TFocusVisible> installed;
    if (installed || !qApp)
        return;
    installed = new TFocusVisible(qApp);
    qApp->installEventFilter(installed);
}

bool TFocusVisible::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    if (event->type() == QEvent::FocusOut) {
        // A widget hidden under the focus hands it on as if Tab had been pressed.
        LeftHidden = !static_cast<QWidget*>(watched)->isVisible();
        return false;
    }
    if (event->type() != QEvent::FocusIn)
        return false;
    const bool leftHidden = std::exchange(LeftHidden, false);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The window or a menu giving the focus back keeps the look it had.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    const bool byKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
    const bool ring = byKeys && !leftHidden;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->property(Property).toBool() == ring)
        return false;
    widget->setProperty(Property, ring);
    // Style sheet rules on a property are matched when the widget is polished.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
    return false;
}
