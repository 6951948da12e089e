#include "TPanel.h"

#include <QPainter>

TPanel::TPanel(QWidget* parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TPanel::SetCaption(const QString& caption)
{
    if (FCaption == caption)
        return;
    FCaption = caption;
    update();
}

void TPanel::SetFrame(const QImage& frame)
{
    FFrame = frame;
    update();
}

void TPanel::ClearFrame()
{
    if (FFrame.isNull())
        return;
    FFrame = QImage();
    update();
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    if (!FFrame.isNull()) {
        p.drawImage(0, 0, FFrame);
        return;
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}
