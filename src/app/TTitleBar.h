#pragma once
// The custom title bar of the main window (`tbMain`): drawn in the skin's TITLEBAR section, with
// no caption text and no window icon. Item 0 sits at the left (the product name, dropping down
// the main menu); items 3, 2 and 1 sit at the right, before the minimise and close buttons.
// Dragging the bar moves the window. UI thread only.
#include <QIcon>
#include <QVector>
#include <QWidget>

class QToolButton;

class TTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 25;
    static constexpr int kItemCount = 4;

    explicit TTitleBar(QWidget* parent = nullptr);

    // Item 0 to 3; null for any other index.
    QToolButton* Item(int index) const;
    QToolButton* MinimizeButton() const { return Minimize; }
    QToolButton* CloseButton() const { return Close; }

    // The image list the items take their pictures from (the window's `ilShowHide`).
    void SetImages(const QVector<QIcon>& images);
    // Shows picture `imageIndex` of the image list on `item`; -1 or a bad index: no picture.
    void SetItemImage(int item, int imageIndex);
    int ItemImage(int item) const;
    // Puts `item` back to its normal look: not pressed, not highlighted.
    void SetItemNormal(int item);

signals:
    void ItemClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QToolButton* MakeButton(const QString& name, QSize size, int index);

    QToolButton* Items[kItemCount] = {};
    int ImageIndex[kItemCount] = {-1, -1, -1, -1};
    QToolButton* Minimize = nullptr;
    QToolButton* Close = nullptr;
    QVector<QIcon> Images;
    bool Dragging = false;
    QPoint DragOffset;
};
