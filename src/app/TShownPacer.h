#pragma once
// Paces a widget's own animation by whether the widget can be seen: while it is hidden (its
// window in the tray, or its page not the one shown) or its window is minimised, an animated
// banner stands still; it runs again when it can be seen. UI thread.
#include <QObject>
#include <functional>

class QWidget;

class TShownPacer : public QObject {
public:
    // `animate(seen)` lets the animation of `shown` run or stand still. Owned by `shown`.
    TShownPacer(QWidget* shown, std::function<void(bool seen)> animate);
    // Whether `widget` can be seen: shown with all its parents, and its window not minimised.
    static bool Seen(const QWidget* widget);
    // Brings the animation in line with the widget; called on every show, hide and state change.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FShown;
    std::function<void(bool)> FAnimate;
};
