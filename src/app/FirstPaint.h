#pragma once
// Work the window's first picture need not wait for (the sound device, the tray icon, the
// desktop bus): while the program starts, it runs once the main window has been drawn, so the
// window comes up sooner; otherwise (tests, by default) at once.
#include <functional>

class QWidget;

// On for the program's own start, before the main window is made.
void DeferUntilFirstPaint(bool on);

// Runs `then` at once, or, while deferring, once from the event loop after the first paint of
// `window` has been sent, or a second on when the window is not drawn (started minimised or in
// the tray). Dropped with the window.
void AfterFirstPaint(QWidget* window, std::function<void()> then);
// The same for work that matters less than the sound: while deferring, it runs after what was
// given to AfterFirstPaint.
void AfterFirstPaintLater(QWidget* window, std::function<void()> then);
