#pragma once
// Message boxes of the program. Each blocks until closed (a modal box on the UI thread).
// Tests install a sink that records the box instead of showing it.
#include <QString>
#include <functional>

class QWidget;

namespace Dialogs {
enum class Kind { Error, Warning, Information };

// The standard error box: caption "Orvanta", error icon, OK.
void Error(QWidget* owner, const QString& text);
// A box with the given caption and icon and an OK button only.
void Show(QWidget* owner, Kind kind, const QString& caption, const QString& text);

using Sink = std::function<void(Kind kind, const QString& caption, const QString& text)>;
// Replaces showing by a call of `sink`; an empty sink restores the real boxes.
void SetSink(Sink sink);
}
