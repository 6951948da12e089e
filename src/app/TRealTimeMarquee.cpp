#include "TRealTimeMarquee.h"

#include "windows/Browser.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Width of one rendered strip of the line: a few widths of the ticker, so a new strip is needed
// only every minute or so and a very long line never becomes one huge picture.
constexpr int kStripWidth = 2048;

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
    connect(&FTimer, &TFrameTimer::timeout, this, &TRealTimeMarquee::Step);
    setMouseTracking(true);
    // Every pixel comes from the strip or the background colour: nothing below needs painting,
    // and a step can move the pixels already shown.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TRealTimeMarquee::~TRealTimeMarquee() = default;

void TRealTimeMarquee::SetItemText(const QString& html)
{
    FText = html;
    FDoc->clear();
    FDoc->setDefaultFont(font());
    Flatten(html.left(MaxSourceLength), *FDoc, MaxShownLength);
    FHasInk = !FDoc->toPlainText().trimmed().isEmpty();
    DropStrip();
    FOffset = width();
    update();
}

QString TRealTimeMarquee::ShownText() const
{
    return FDoc->toPlainText();
}

void TRealTimeMarquee::SetActive(bool active)
{
    FActive = active;
    UpdateTimer();
}

void TRealTimeMarquee::UpdateTimer()
{
    if (FActive && FShown)
        FTimer.start();
    else
        FTimer.stop();
}

void TRealTimeMarquee::SetOffset(int px)
{
    if (px == FOffset)
        return;
    FOffset = px;
    update();
}

int TRealTimeMarquee::TextWidth() const
{
    return qCeil(FDoc->idealWidth());
}

void TRealTimeMarquee::Step()
{
    const int before = FOffset;
    if (--FOffset < -TextWidth())
        FOffset = width();
    if (!FHasInk)
        return;  // a blank line looks the same wherever it is
    const int textWidth = TextWidth();
    const auto seen = [&](int offset) { return offset < width() && offset + textWidth > 0; };
    if (!seen(before) && !seen(FOffset))
        return;  // the line is out of sight before and after: no pixel changes
    if (FOffset == before - 1)
        scroll(-1, 0);  // moves the shown pixels and repaints only the column that comes in
    else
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

void TRealTimeMarquee::EnsureStrip(int left, int right)
{
    const qreal dpr = devicePixelRatioF();
    if (!FStrip.isNull() && FStrip.devicePixelRatio() == dpr && left >= FStripLeft
        && right <= FStripLeft + qRound(FStrip.width() / dpr) && FStrip.height() == qRound(height() * dpr))
        return;
    FStripLeft = left;
    const int w = std::max(std::min(std::max(kStripWidth, 2 * width()), TextWidth() - left), right - left);
    FStrip = QPixmap(QSize(std::max(w, 1), std::max(height(), 1)) * dpr);
    FStrip.setDevicePixelRatio(dpr);
    FStrip.fill(palette().color(backgroundRole()));
    QPainter p(&FStrip);
    p.translate(-left, TextOrigin().y());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.clip = QRectF(left, -TextOrigin().y(), w, height());
    p.setClipRect(ctx.clip);
    FDoc->documentLayout()->draw(&p, ctx);
}

void TRealTimeMarquee::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect area = event->rect();
    // Text columns under the area that hold text.
    const int left = std::max(area.left() - FOffset, 0);
    const int right = std::min(area.right() + 1 - FOffset, TextWidth());
    const QBrush background = palette().brush(backgroundRole());
    if (left >= right || !FHasInk) {
        p.fillRect(area, background);
        return;
    }
    EnsureStrip(left, right);
    // Background left and right of the text, the strip in between.
    const QRect text(FOffset + left, area.top(), right - left, area.height());
    if (area.left() < text.left())
        p.fillRect(QRect(area.left(), area.top(), text.left() - area.left(), area.height()), background);
    if (text.right() < area.right())
        p.fillRect(QRect(text.right() + 1, area.top(), area.right() - text.right(), area.height()), background);
    const qreal dpr = FStrip.devicePixelRatio();
    p.drawPixmap(text, FStrip, QRectF((left - FStripLeft) * dpr, area.top() * dpr, (right - left) * dpr, area.height() * dpr));
}

void TRealTimeMarquee::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FShown = true;
    UpdateTimer();
}

void TRealTimeMarquee::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FShown = false;
    UpdateTimer();
}

void TRealTimeMarquee::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        DropStrip();
}

void TRealTimeMarquee::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DropStrip();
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
    OpenWebPage(AnchorAt(event->position().toPoint()));
}
