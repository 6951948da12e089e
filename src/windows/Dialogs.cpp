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

void Dialogs::Show(QWidget* owner, Kind kind, const QString& caption, const QString& text)
{
    if (CurrentSink()) {
        CurrentSink()(kind, caption, text);
        return;
    }
    const QMessageBox::Icon icon = kind == Kind::Error ? QMessageBox::Critical
        : kind == Kind::Warning                         ? QMessageBox::Warning
                                                        : QMessageBox::Information;
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Dialogs::Error(QWidget* owner, const QString& text)
{
    Show(owner, Kind::Error, QStringLiteral("Orvanta"), text);
}
