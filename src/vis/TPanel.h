#pragma once
// A panel with a centred caption (the spectrum's host, `panel2`).
#include <QFrame>
#include <QString>

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FCaption;
};
