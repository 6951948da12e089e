#pragma once
// Paces a window's own housekeeping by whether the window can be seen. While it is hidden (in
// the tray) or minimised, its idle timer ticks at a slow pace (the connection watch still stops
// playback when the connection goes, as it must in the tray too) and an animated banner stands
// still; both go back to normal on show. UI thread.
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;
class QWidget;

class TShownPacer : public QObject {
public:
    // `idle` ticks every `shownMs` while `window` is shown and every `hiddenMs` otherwise;
    // `animate(seen)` lets an animation run or stand still. Owned by `window`.
    TShownPacer(QWidget* window, QTimer* idle, int shownMs, int hiddenMs, std::function<void(bool seen)> animate);
    // Whether the window can be seen: shown and not minimised.
    static bool Seen(const QWidget* window);
    // Brings the timer and the animation in line with the window; called on every show, hide and
    // state change.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    QPointer<QTimer> FIdle;
    std::function<void(bool)> FAnimate;
    int FShownMs;
    int FHiddenMs;
};
