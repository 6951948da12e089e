#include "TRealTimeMarquee.h"

#include "content/WebAddress.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// A document that never fetches anything: no pictures, no style sheets, local or remote.
class TSealedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// Copies the text of `html` with its character formats into `out` as one line, leaving out
// pictures and every object; blocks and line breaks become spaces.
void Flatten(const QString& html, QTextDocument& out, int maxShown)
{
    TSealedDocument parsed;
    parsed.setHtml(html);
    QTextCursor cursor(&out);
    int shown = 0;
    for (QTextBlock block = parsed.begin(); block.isValid() && shown < maxShown; block = block.next()) {
        if (block != parsed.begin())
            cursor.insertText(QStringLiteral(" ")), ++shown;
        for (auto it = block.begin(); !it.atEnd() && shown < maxShown; ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || f.charFormat().isImageFormat())
                continue;
            QString text = f.text().left(maxShown - shown);
            for (QChar& c : text)
                if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter
                    || c == QChar::Nbsp)
                    c = QLatin1Char(' ');
            QTextCharFormat format = f.charFormat();
            format.clearBackground();
            cursor.insertText(text, format);
            shown += int(text.size());
        }
    }
}
}

TRealTimeMarquee::TRealTimeMarquee(QWidget* parent)
    : QWidget(parent)
    , FDoc(new TSealedDocument(this))
{
    FDoc->setDocumentMargin(0);
    QTextOption option = FDoc->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    FDoc->setDefaultTextOption(option);
    FTimer.setInterval(StepMs);
    connect(&FTimer, &QTimer::timeout, this, &TRealTimeMarquee::Step);
    setMouseTracking(true);
}

TRealTimeMarquee::~TRealTimeMarquee() = default;

void TRealTimeMarquee::SetItemText(const QString& html)
{
    FText = html;
    FDoc->clear();
    FDoc->setDefaultFont(font());
    Flatten(html.left(MaxSourceLength), *FDoc, MaxShownLength);
    FOffset = width();
    update();
}

QString TRealTimeMarquee::ShownText() const
{
    return FDoc->toPlainText();
}

void TRealTimeMarquee::SetActive(bool active)
{
    if (active)
        FTimer.start();
    else
        FTimer.stop();
}

int TRealTimeMarquee::TextWidth() const
{
    return qCeil(FDoc->idealWidth());
}

void TRealTimeMarquee::Step()
{
    if (--FOffset < -TextWidth())
        FOffset = width();
    update();
}

QPointF TRealTimeMarquee::TextOrigin() const
{
    return QPointF(FOffset, (height() - FDoc->size().height()) / 2.0);
}

QString TRealTimeMarquee::AnchorAt(const QPoint& pos) const
{
    return FDoc->documentLayout()->anchorAt(QPointF(pos) - TextOrigin());
}

void TRealTimeMarquee::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPointF origin = TextOrigin();
    p.translate(origin);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.clip = QRectF(QPointF(0, 0) - origin, QSizeF(size()));
    p.setClipRect(ctx.clip);
    FDoc->documentLayout()->draw(&p, ctx);
}

void TRealTimeMarquee::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit MouseEntered();
}

void TRealTimeMarquee::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit MouseLeft();
}

void TRealTimeMarquee::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(AnchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TRealTimeMarquee::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Links come from downloaded text: only web pages are opened.
    const QUrl url(AnchorAt(event->position().toPoint()));
    if (IsWebAddress(url))
        QDesktopServices::openUrl(url);
}
