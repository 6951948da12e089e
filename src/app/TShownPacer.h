#pragma once
// Paces a window's own animation by whether the window can be seen: while it is hidden (in the
// tray) or minimised, an animated banner stands still; it runs again on show. UI thread.
#include <QObject>
#include <functional>

class QWidget;

class TShownPacer : public QObject {
public:
    // `animate(seen)` lets an animation run or stand still. Owned by `window`.
    TShownPacer(QWidget* window, std::function<void(bool seen)> animate);
    // Whether the window can be seen: shown and not minimised.
    static bool Seen(const QWidget* window);
    // Brings the animation in line with the window; called on every show, hide and state change.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::function<void(bool)> FAnimate;
};
