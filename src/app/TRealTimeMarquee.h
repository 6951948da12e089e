#pragma once
// The ad ticker: one line of simple HTML (bold, italic, colour, size, links) moving right to
// left by 1 pixel every 20 ms while active. A click on a link opens it in the browser when it
// is an http or https address. The text never loads a resource: images, style sheets and
// background pictures are dropped, and the text is flattened to one line.
//
// Drawing is cheap: the line is rendered once into a strip picture. On X11 the ticker is a native
// window, the strip is kept in the X server and each step is a copy from it plus the background
// beside the text, sent straight to the window (no repaint of the main window's backing store)
// from the frame thread (TTickerSteps), so the steps do not wake the event loop.
// Elsewhere each step scrolls the pixels already on screen by one and paints only the column that
// comes in. Nothing is drawn while no pixel would change (blank text). The steps run only while the ticker can be seen:
// hidden, folded away or in a minimised window it stands still and goes on when shown again.
#include <QImage>
#include <QString>
#include <QWidget>

#include "TTickerSteps.h"
#include "vis/TFrameTimer.h"

#include <memory>

class NativeBlitter;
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
    bool Moving() const;

    // Left edge of the text in widget pixels.
    int Offset() const;
    void SetOffset(int px);
    // Width of the rendered line in pixels.
    int TextWidth() const;
    // The link under a widget point, "" for none.
    QString AnchorAt(const QPoint& pos) const;

signals:
    void MouseEntered();
    void MouseLeft();

protected:
    bool event(QEvent* event) override;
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
    // Makes the strip cover the text columns [left, right) at pixel ratio `dpr`; renders a new
    // one when it does not (and then says so).
    bool EnsureStrip(int left, int right, qreal dpr);
    void DropStrip()
    {
        FStrip = QImage();
        FStripKept = false;
    }
    // Draws the whole ticker at the current offset straight into its native window; false when
    // that cannot be done here (then the toolkit paints it).
    bool DrawDirect();
    // Hands the steps to the stepping thread (once the blitter is there) or takes them back:
    // the thread runs while the timer would.
    void StartSteps();
    // Stops the stepping thread's steps and takes its offset back; before any change of the line.
    void PauseSteps();
    // Renders the strip the stepping thread asked for and gives it to the thread.
    void RenewStrip();
    TTickerSteps::Line StepLine() const;

    QString FText;
    QTextDocument* FDoc;  // the line as shown
    TFrameTimer FTimer;  // on the common frame clock: its steps meet the spectrum's frames
    int FOffset = 0;
    bool FActive = false;   // switched on by the owner
    bool FShown = false;    // between a show and a hide event (a minimised window hides it)
    bool FHasInk = false;   // the line draws something (not blank)
    QImage FStrip;          // text columns [FStripLeft, FStripLeft + width) on the background, RGB32
    int FStripLeft = 0;
    QRgb FStripBackground = 0;  // the colour the strip was filled with
    int FTextWidth = 0;         // of the rendered line, pixels
    std::unique_ptr<NativeBlitter> FBlit;  // X11 only: draws steps into the native window
    bool FStripKept = false;  // FStrip is the picture FBlit keeps in the X server
    std::unique_ptr<TTickerSteps> FSteps;  // X11 only: the steps on a thread, once FBlit is there
};
