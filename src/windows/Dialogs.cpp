#include "Dialogs.h"

#include <QMessageBox>

namespace {
Dialogs::Sink& CurrentSink()
{
    static Dialogs::Sink sink;
    return sink;
}
}

void Dialogs::SetSink(Sink sink)
{
    CurrentSink() = std::move(sink);
}

QMessageBox* Dialogs::Show(QWidget* owner, Kind kind, const QString& caption, const QString& text)
{
    if (CurrentSink()) {
        CurrentSink()(kind, caption, text);
        return nullptr;
    }
    const QMessageBox::Icon icon = kind == Kind::Error ? QMessageBox::Critical
        : kind == Kind::Warning                         ? QMessageBox::Warning
                                                        : QMessageBox::Information;
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once: the box is window-modal over its owner, and the program's
    // timers, downloads and sound go on while it is shown.
    box->open();
    return box;
}

QMessageBox* Dialogs::Error(QWidget* owner, const QString& text)
{
    return Show(owner, Kind::Error, QStringLiteral("Orvanta"), text);
}
