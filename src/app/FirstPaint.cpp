#include "app/FirstPaint.h"

#include "platform/NativeBlitter.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {
bool gDefer = false;

class TFirstPaint : public QObject {
public:
    TFirstPaint(QWidget* window, std::function<void()> then)
        : QObject(window), FThen(std::move(then))
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Paint)
            Fire();
        return false;
    }

private:
    void Fire()
    {
        if (!FThen)
            return;
        // The picture is still queued for the X server until the event loop next waits, and the
        // work may be long: it is sent first.
        QTimer::singleShot(0, parent(), [then = std::exchange(FThen, {})] {
            NativeBlitter::FlushToolkit();
            then();
        });
        deleteLater();
    }

    std::function<void()> FThen;
};
}  // namespace

void DeferUntilFirstPaint(bool on)
{
    gDefer = on;
}

void AfterFirstPaint(QWidget* window, std::function<void()> then)
{
    if (gDefer)
        new TFirstPaint(window, std::move(then));
    else
        then();
}

void AfterFirstPaintLater(QWidget* window, std::function<void()> then)
{
    if (!gDefer) {
        then();
        return;
    }
    // One more turn of the event loop: everything AfterFirstPaint posted at the paint comes first.
    AfterFirstPaint(window, [window, then = std::move(then)]() mutable { QTimer::singleShot(0, window, std::move(then)); });
}
