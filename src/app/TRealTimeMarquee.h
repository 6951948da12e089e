#pragma once
// The ad ticker: one line of simple HTML (bold, italic, colour, size, links) moving right to
// left by 1 pixel every 20 ms while active. A click on a link opens it in the browser when it
// is an http or https address. The text never loads a resource: images, style sheets and
// background pictures are dropped, and the text is flattened to one line.
//
// Drawing is cheap: the line is rendered once into a pixmap strip, each step scrolls the pixels
// already on screen by one and paints only the column that comes in, and nothing is repainted
// while no pixel would change (blank text). The steps run only while the ticker can be seen:
// hidden, folded away or in a minimised window it stands still and goes on when shown again.
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "vis/TFrameTimer.h"

class QTextDocument;

class TRealTimeMarquee : public QWidget {
    Q_OBJECT
public:
    static constexpr int StepMs = 20;
    static constexpr int MaxSourceLength = 64 * 1024;  // longer text is cut (characters)
    static constexpr int MaxShownLength = 4096;        // characters shown at most

    explicit TRealTimeMarquee(QWidget* parent = nullptr);
    ~TRealTimeMarquee() override;

    // The text of item 0, as given. Setting it starts the run again from the right edge.
    void SetItemText(const QString& html);
    QString ItemText() const { return FText; }
    // What is shown, as plain text (one line).
    QString ShownText() const;

    // Switched on (moving whenever it can be seen) or standing still where it is.
    void SetActive(bool active);
    bool Active() const { return FActive; }
    // Steps are running now: switched on and shown.
    bool Moving() const { return FTimer.isActive(); }

    // Left edge of the text in widget pixels.
    int Offset() const { return FOffset; }
    void SetOffset(int px);
    // Width of the rendered line in pixels.
    int TextWidth() const;
    // The link under a widget point, "" for none.
    QString AnchorAt(const QPoint& pos) const;

signals:
    void MouseEntered();
    void MouseLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Step();
    void UpdateTimer();
    QPointF TextOrigin() const;
    // Makes the strip cover the text columns [left, right); renders a new one when it does not.
    void EnsureStrip(int left, int right);
    void DropStrip() { FStrip = QPixmap(); }

    QString FText;
    QTextDocument* FDoc;  // the line as shown
    TFrameTimer FTimer;  // on the common frame clock: its steps meet the spectrum's frames
    int FOffset = 0;
    bool FActive = false;   // switched on by the owner
    bool FShown = false;    // between a show and a hide event (a minimised window hides it)
    bool FHasInk = false;   // the line draws something (not blank)
    QPixmap FStrip;         // text columns [FStripLeft, FStripLeft + width) on the background
    int FStripLeft = 0;
};
