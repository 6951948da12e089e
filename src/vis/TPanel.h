#pragma once
// A panel with a centred caption (the spectrum's host, `panel2`). While a frame is set, the
// panel shows the frame instead of the caption.
#include <QFrame>
#include <QImage>
#include <QString>

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // Shows `frame` (drawn at the panel's top left) until ClearFrame; the image is copied.
    void SetFrame(const QImage& frame);
    void ClearFrame();
    bool HasFrame() const { return !FFrame.isNull(); }
    const QImage& Frame() const { return FFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FCaption;
    QImage FFrame;
};
