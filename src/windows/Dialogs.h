#pragma once
// Message boxes of the program. None blocks: the box is shown window-modal or on its own and
// deletes itself when closed; the caller goes on at once.
// Tests install a sink that records the box instead of showing it.
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace Dialogs {
enum class Kind { Error, Warning, Information };

// The standard error box: caption "Orvanta", error icon, OK.
QMessageBox* Error(QWidget* owner, const QString& text);
// A box with the given caption and icon and an OK button only. Returns the box (it deletes
// itself when closed), or nullptr when a sink took it.
QMessageBox* Show(QWidget* owner, Kind kind, const QString& caption, const QString& text);

using Sink = std::function<void(Kind kind, const QString& caption, const QString& text)>;
// Replaces showing by a call of `sink`; an empty sink restores the real boxes.
void SetSink(Sink sink);
}
