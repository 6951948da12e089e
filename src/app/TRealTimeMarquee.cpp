#include "TRealTimeMarquee.h"

#include "platform/NativeBlitter.h"
#include "windows/Browser.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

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
    PauseSteps();
    FText = html;
    FDoc->clear();
    FDoc->setDefaultFont(font());
    Flatten(html.left(MaxSourceLength), *FDoc, MaxShownLength);
    FHasInk = !FDoc->toPlainText().trimmed().isEmpty();
    FTextWidth = qCeil(FDoc->idealWidth());
    DropStrip();
    FOffset = width();
    update();
    UpdateTimer();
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
    const bool run = FActive && FShown;
    if (run && FSteps) {
        FTimer.stop();
        if (!FSteps->Running())
            FSteps->Start(FOffset, StepLine());
        return;
    }
    PauseSteps();
    if (run)
        FTimer.start();
    else
        FTimer.stop();
}

bool TRealTimeMarquee::Moving() const
{
    return FTimer.isActive() || (FSteps && FSteps->Running());
}

int TRealTimeMarquee::Offset() const
{
    return FSteps && FSteps->Running() ? FSteps->Offset() : FOffset;
}

void TRealTimeMarquee::SetOffset(int px)
{
    PauseSteps();
    if (px != FOffset) {
        FOffset = px;
        update();
    }
    UpdateTimer();
}

void TRealTimeMarquee::StartSteps()
{
    if (FSteps || !FBlit)
        return;
    std::unique_ptr<NativeBlitter> blit = NativeBlitter::Create(FBlit->Window());
    if (!blit)
        return;
    // Called on the stepping thread: only queues the request.
    FSteps = std::make_unique<TTickerSteps>(std::move(blit), [this] {
        QMetaObject::invokeMethod(this, [this] { RenewStrip(); }, Qt::QueuedConnection);
    });
    UpdateTimer();
}

void TRealTimeMarquee::PauseSteps()
{
    if (FSteps && FSteps->Running())
        FOffset = FSteps->Stop();
}

TTickerSteps::Line TRealTimeMarquee::StepLine() const
{
    TTickerSteps::Line l;
    l.width = width();
    l.height = height();
    l.textWidth = TextWidth();
    l.hasInk = FHasInk;
    l.background = palette().color(backgroundRole()).rgb();
    if (FStripKept && FBlit) {
        l.strip = FBlit->KeptPicture();
        l.stripLeft = FStripLeft;
        l.stripWidth = FStrip.width();
    }
    return l;
}

void TRealTimeMarquee::RenewStrip()
{
    if (!FSteps || !FSteps->Running() || !FBlit)
        return;
    const int offset = FSteps->WantedOffset();
    const int left = std::max(-offset, 0);
    const int right = std::min(width() - offset, TextWidth());
    if (left >= right)
        return;
    EnsureStrip(left, right, 1.0);
    FSteps->SetStrip([this] {
        if (!FStripKept)
            FBlit->Keep(FStrip);
        FStripKept = true;
        return unsigned(FBlit->KeptPicture());
    }, FStripLeft, FStrip.width());
}

int TRealTimeMarquee::TextWidth() const
{
    return FTextWidth;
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
    if (DrawDirect()) {
        StartSteps();  // the next steps come from the stepping thread
        return;
    }
    if (FOffset == before - 1)
        scroll(-1, 0);  // moves the shown pixels and repaints only the column that comes in
    else
        update();
}

QPointF TRealTimeMarquee::TextOrigin() const
{
    return QPointF(Offset(), (height() - FDoc->size().height()) / 2.0);
}

QString TRealTimeMarquee::AnchorAt(const QPoint& pos) const
{
    return FDoc->documentLayout()->anchorAt(QPointF(pos) - TextOrigin());
}

bool TRealTimeMarquee::EnsureStrip(int left, int right, qreal dpr)
{
    if (!FStrip.isNull() && FStrip.devicePixelRatio() == dpr && left >= FStripLeft
        && right <= FStripLeft + qRound(FStrip.width() / dpr) && FStrip.height() == qRound(height() * dpr))
        return false;
    FStripLeft = left;
    FStripKept = false;
    const int w = std::max(std::min(std::max(kStripWidth, 2 * width()), TextWidth() - left), right - left);
    FStrip = QImage(QSize(std::max(w, 1), std::max(height(), 1)) * dpr, QImage::Format_RGB32);
    FStrip.setDevicePixelRatio(dpr);
    FStripBackground = palette().color(backgroundRole()).rgb();
    FStrip.fill(FStripBackground);
    QPainter p(&FStrip);
    p.translate(-left, TextOrigin().y());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    ctx.clip = QRectF(left, -TextOrigin().y(), w, height());
    p.setClipRect(ctx.clip);
    FDoc->documentLayout()->draw(&p, ctx);
    return true;
}

bool TRealTimeMarquee::DrawDirect()
{
    // Whether it can be done is settled when the blitter is made (and again after a change of
    // screen): asking the screen and the palette on every step costs more than the step.
    const WId window = internalWinId();
    if (!window) {
        // A window of its own that steps are drawn into, made once the main window is on the
        // screen (before that it would only delay the first picture). The panels it sits on get
        // windows too (the toolkit moves a native window only with native parents: the ad block
        // moves when a block above it folds); their other children stay windowless.
        const QWindow* top = this->window()->windowHandle();
        if (NativeBlitter::Possible() && top && top->isExposed()) {
            QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
            setAttribute(Qt::WA_NativeWindow);
        }
        return false;  // this step still goes through the toolkit
    }
    if (!FBlit || FBlit->Window() != window) {
        if (devicePixelRatioF() != 1.0)
            return false;
        FBlit = NativeBlitter::Create(window);
        FStripKept = false;
        if (!FBlit)
            return false;
    }
    // The same picture paintEvent makes: the strip's text columns, the background beside them.
    const int w = width(), h = height();
    const int left = std::max(-FOffset, 0);
    const int right = std::min(w - FOffset, TextWidth());
    if (left < right) {
        EnsureStrip(left, right, 1.0);
        const QRgb background = FStripBackground;
        if (!FStripKept) {
            FBlit->Keep(FStrip);
            FStripKept = true;
        }
        FBlit->CopyKept(QRect(left - FStripLeft, 0, right - left, h), QPoint(FOffset + left, 0));
        FBlit->Fill(QRect(0, 0, FOffset + left, h), background);
        FBlit->Fill(QRect(FOffset + right, 0, w - FOffset - right, h), background);
    } else {
        FBlit->Fill(rect(), palette().color(backgroundRole()).rgb());
    }
    FBlit->Flush();
    return true;
}

void TRealTimeMarquee::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect area = event->rect();
    const int offset = Offset();
    // Text columns under the area that hold text.
    const int left = std::max(area.left() - offset, 0);
    const int right = std::min(area.right() + 1 - offset, TextWidth());
    const QBrush background = palette().brush(backgroundRole());
    if (left >= right || !FHasInk) {
        p.fillRect(area, background);
        return;
    }
    EnsureStrip(left, right, devicePixelRatioF());
    // Background left and right of the text, the strip in between.
    const QRect text(offset + left, area.top(), right - left, area.height());
    if (area.left() < text.left())
        p.fillRect(QRect(area.left(), area.top(), text.left() - area.left(), area.height()), background);
    if (text.right() < area.right())
        p.fillRect(QRect(text.right() + 1, area.top(), area.right() - text.right(), area.height()), background);
    const qreal dpr = FStrip.devicePixelRatio();
    p.drawImage(text, FStrip, QRectF((left - FStripLeft) * dpr, area.top() * dpr, (right - left) * dpr, area.height() * dpr));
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
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        PauseSteps();
        DropStrip();
        UpdateTimer();
    }
}

bool TRealTimeMarquee::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal) {
        PauseSteps();
        FSteps.reset();
        DropStrip();
        FBlit.reset();  // the new screen's pixel ratio decides again
        const bool handled = QWidget::event(event);
        UpdateTimer();
        return handled;
    }
    return QWidget::event(event);
}

void TRealTimeMarquee::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PauseSteps();
    DropStrip();
    UpdateTimer();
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
