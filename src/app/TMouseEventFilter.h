#pragma once
// Hands the mouse moves and button releases of one widget to callables, for handlers that need
// the pointer's position or the button. UI thread only.
#include <QObject>
#include <functional>

class QMouseEvent;
class QWidget;

class TMouseEventFilter : public QObject
{
public:
    using THandler = std::function<void(QMouseEvent*)>;
    // Watches `widget` and lives as long as it does. Either handler may be empty.
    TMouseEventFilter(QWidget* widget, THandler onMove, THandler onRelease);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    THandler FOnMove, FOnRelease;
};
