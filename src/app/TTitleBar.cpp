#include "app/TTitleBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
#include <QWindow>

namespace {
// A title-bar item keeps its down state until the window's code changes it: a click alone
// never toggles it, as the handler of the item decides.
//
// An item with a menu drops it down without waiting for it (no nested event loop) and, once the
// menu has closed, takes its normal look again: the pointer left it for the menu, so it never
// heard a Leave and would otherwise stay highlighted after an entry was chosen.
class TTitleBarItem : public QToolButton {
public:
    explicit TTitleBarItem(TTitleBar* bar, int index) : QToolButton(bar), Bar(bar), Index(index) {}

protected:
    void nextCheckState() override {}

    void mousePressEvent(QMouseEvent* event) override
    {
        QMenu* drop = menu();
        if (!drop || event->button() != Qt::LeftButton)
            return QToolButton::mousePressEvent(event);
        if (drop->isVisible())
            return drop->hide();
        setDown(true);
        connect(drop, &QMenu::aboutToHide, this, [this, drop] {
            disconnect(drop, &QMenu::aboutToHide, this, nullptr);
            // After the menu has gone and the chosen entry has run.
            QMetaObject::invokeMethod(this, [this] { Bar->SetItemNormal(Index); }, Qt::QueuedConnection);
        });
        drop->popup(mapToGlobal(QPoint(0, height())));
    }

private:
    TTitleBar* Bar;
    int Index;
};
} // namespace

TTitleBar::TTitleBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tbMain"));
    setProperty("skinSection", "TITLEBAR");
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);

    Items[0] = MakeButton(QStringLiteral("tbMainItem0"), QSize(175, 23), 0);
    Items[0]->setIconSize(QSize(175, 17));
    Items[0]->setPopupMode(QToolButton::InstantPopup);
    Items[1] = MakeButton(QStringLiteral("tbMainItem1"), QSize(16, 16), 1);
    Items[1]->setToolTip(QStringLiteral("Настройки"));
    Items[1]->hide();
    Items[2] = MakeButton(QStringLiteral("tbMainItem2"), QSize(22, 22), 2);
    Items[2]->setToolTip(QStringLiteral("Включить радио"));
    Items[3] = MakeButton(QStringLiteral("tbMainItem3"), QSize(22, 22), 3);
    Items[3]->setToolTip(QStringLiteral("Обновить плейлист"));
    Minimize = MakeButton(QStringLiteral("tbMainMinimize"), QSize(22, 22), -1);
    Close = MakeButton(QStringLiteral("tbMainClose"), QSize(22, 22), -1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(1);
    row->addWidget(Items[0]);
    row->addStretch(1);
    row->addWidget(Items[3]);
    row->addWidget(Items[2]);
    row->addWidget(Items[1]);
    row->addSpacing(6);
    row->addWidget(Minimize);
    row->addWidget(Close);

    for (int i = 0; i < kItemCount; ++i)
        connect(Items[i], &QToolButton::clicked, this, [this, i] { emit ItemClicked(i); });
    connect(Minimize, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(Close, &QToolButton::clicked, this, [this] { window()->close(); });
}

QToolButton* TTitleBar::MakeButton(const QString& name, QSize size, int index)
{
    QToolButton* b = new TTitleBarItem(this, index);
    b->setObjectName(name);
    b->setFixedSize(size);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QToolButton* TTitleBar::Item(int index) const
{
    return index >= 0 && index < kItemCount ? Items[index] : nullptr;
}

void TTitleBar::SetImages(const QVector<QIcon>& images)
{
    Images = images;
    for (int i = 0; i < kItemCount; ++i)
        if (ImageIndex[i] >= 0)
            SetItemImage(i, ImageIndex[i]);
}

void TTitleBar::SetItemImage(int item, int imageIndex)
{
    if (item < 0 || item >= kItemCount)
        return;
    const bool valid = imageIndex >= 0 && imageIndex < Images.size();
    ImageIndex[item] = valid ? imageIndex : -1;
    Items[item]->setIcon(valid ? Images[imageIndex] : QIcon());
}

int TTitleBar::ItemImage(int item) const
{
    return item >= 0 && item < kItemCount ? ImageIndex[item] : -1;
}

void TTitleBar::SetItemNormal(int item)
{
    QToolButton* b = Item(item);
    if (!b)
        return;
    b->setDown(false);
    // A button keeps its hover look until it hears that the pointer has gone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    b->setAttribute(Qt::WA_UnderMouse, false);
    b->update();
}

void TTitleBar::paintEvent(QPaintEvent*)
{
    // The background and the frame come from the skin's style sheet.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

void TTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Let the window manager move the window where it can; else move it ourselves.
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    Dragging = true;
    DragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (Dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - DragOffset);
}

void TTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    Dragging = false;
    QWidget::mouseReleaseEvent(event);
}
