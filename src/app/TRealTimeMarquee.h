#pragma once
// The ad ticker: one line of simple HTML (bold, italic, colour, size, links) moving right to
// left by 1 pixel every 20 ms while active. A click on a link opens it in the browser when it
// is an http or https address. The text never loads a resource: images, style sheets and
// background pictures are dropped, and the text is flattened to one line.
#include <QString>
#include <QTimer>
#include <QWidget>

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

    // Moving or standing still where it is.
    void SetActive(bool active);
    bool Active() const { return FTimer.isActive(); }

    // Left edge of the text in widget pixels.
    int Offset() const { return FOffset; }
    void SetOffset(int px) { FOffset = px; update(); }
    // Width of the rendered line in pixels.
    int TextWidth() const;
    // The link under a widget point, "" for none.
    QString AnchorAt(const QPoint& pos) const;

signals:
    void MouseEntered();
    void MouseLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Step();
    QPointF TextOrigin() const;

    QString FText;
    QTextDocument* FDoc;  // the line as shown
    QTimer FTimer;
    int FOffset = 0;
};
