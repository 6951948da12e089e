#include "TListView.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <utility>

namespace {
// Every row has the same height, with or without the marker picture: room for the 16-pixel
// picture and for the text with the dots of "Ё", whatever the first row holds.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Measured without the style: through a style sheet its measure costs a good part of a
    // millisecond a cell, and the view asks again each time it lays out its rows. The width (asked
    // for only when a column is fitted to its text) is the text's, the picture's and a margin.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        constexpr int Margin = 4;
        const QFontMetrics& metrics = option.fontMetrics;
        int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * Margin;
        if (index.data(Qt::DecorationRole).isValid())
            width += option.decorationSize.width() + Margin;
        return { width, TListView::RowHeight(metrics) };
    }

    // Through the style every cell's text is shaped and elided anew at each paint, most of what a
    // paint of the list costs. The style still draws the cell (background, selection, picture,
    // focus); the text, as the style would place, elide and colour it, comes from a layout kept
    // per text, width and font.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = std::exchange(opt.text, QString());
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (text.isEmpty())
            return;
        // Where the text goes depends on the cell, its picture and its check, not on the text;
        // the style lays out whatever text it is given to find it, so it gets a one-letter one.
        opt.text = QStringLiteral("x");
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
        if (box.width() <= 0)
            return;
        const QStaticText& shown = Laid(text, box.width(), opt);
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : !(opt.state & QStyle::State_Active) ? QPalette::Inactive
                                                                                 : QPalette::Normal;
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment, shown.size().toSize(), box);
        painter->drawStaticText(at.topLeft(), shown);
        painter->restore();
    }

private:
    // The elided text of `text` in `width` pixels, laid out once for the view's font.
    const QStaticText& Laid(const QString& text, int width, const QStyleOptionViewItem& opt) const
    {
        if (opt.font != FFont || FLaid.size() > kKept) {
            FLaid.clear();
            FFont = opt.font;
        }
        auto it = FLaid.find({ text, width });
        if (it == FLaid.end()) {
            QStaticText laid(opt.fontMetrics.elidedText(text, opt.textElideMode, width));
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), opt.font);
            it = FLaid.insert({ text, width }, laid);
        }
        return *it;
    }

    static constexpr qsizetype kKept = 4096;  // layouts kept: many screens of rows
    mutable QFont FFont;
    mutable QHash<QPair<QString, int>, QStaticText> FLaid;
};

// The view asks its header for its size each time it lays out its rows, and the header measures
// its captions with the style again after every change of the rows (a few milliseconds with a
// style sheet, each time the list is replaced). The captions and their look change only with the
// model, the font or the style: the answer is kept until one of them changes.
class TListHeader : public QHeaderView {
public:
    explicit TListHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { FHint = {}; });
    }

    QSize sizeHint() const override
    {
        if (!FHint.isValid())
            FHint = QHeaderView::sizeHint();
        return FHint;
    }

    void setModel(QAbstractItemModel* model) override
    {
        FHint = {};
        disconnect(FCaptions);
        QHeaderView::setModel(model);
        if (model)
            FCaptions = connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { FHint = {}; });
    }

protected:
    bool event(QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish
            || type == QEvent::LayoutDirectionChange)
            FHint = {};
        return QHeaderView::event(e);
    }

private:
    mutable QSize FHint;
    QMetaObject::Connection FCaptions;
};

// An item view repaints every row it shows when its window gains or loses activation, and when
// it loses the focus, for the selection's colours and the focus frame. With the selection alike
// in active and inactive windows (every skin) only the frame's focus ring and the current row
// change: a popup taking the activation must not cost the list a whole repaint.
class TQuietFocusChange : public QObject {
public:
    explicit TQuietFocusChange(TListView* view)
        : QObject(view)
    {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // While the view is being destroyed it is no TListView any more (its widget part takes
        // the focus away last): then it is left to itself.
        auto* view = qobject_cast<TListView*>(watched);
        if (!view || !view->palette().isEqual(QPalette::Active, QPalette::Inactive))
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate)
            return true;
        if (type != QEvent::FocusOut)
            return false;
        view->update(QRegion(view->rect()).subtracted(QRegion(view->viewport()->geometry())));
        const QRect cell = view->visualRect(view->currentIndex());
        if (cell.isValid())
            view->viewport()->update(QRect(0, cell.top(), view->viewport()->width(), cell.height()));
        return true;
    }
};
} // namespace

int TListView::RowHeight(const QFontMetrics& metrics)
{
    return qMax(kMinRowHeight, metrics.height() + 4);
}

TListView::TListView(QWidget* parent)
    : QTreeView(parent)
{
    setHeader(new TListHeader(this));
    setItemDelegate(new TRowDelegate(this));
    new TQuietFocusChange(this);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    setMouseTracking(true);
    setIconSize(QSize(16, 16));
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(10);
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { ClampSection(section, size); });
}

void TListView::SetColumns(std::vector<Column> columns)
{
    FColumns = std::move(columns);
    for (size_t i = 0; i < FColumns.size(); ++i) {
        header()->resizeSection(int(i), FColumns[i].width);
        if (FColumns[i].min == FColumns[i].max)
            header()->setSectionResizeMode(int(i), QHeaderView::Fixed);
    }
}

void TListView::ClampSection(int section, int size)
{
    if (section < 0 || section >= int(FColumns.size()))
        return;
    const int clamped = std::clamp(size, FColumns[section].min, FColumns[section].max);
    if (clamped != size)
        header()->resizeSection(section, clamped);
}

int TListView::RowTop(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return 0;
    // With uniform rows the top of any row follows from the first row's height.
    const int h = qMax(1, sizeHintForRow(0));
    return row * h - verticalScrollBar()->value();
}

void TListView::ScrollByPixels(int dy)
{
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

int TListView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TListView::ClearSelection()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

void TListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    QTreeView::rowsInserted(parent, start, end);
    if (parent.isValid() || top <= 0)
        return;
    // The rows are laid out now rather than at the next turn of the loop (the same work), so that
    // the scroll range has room for the new rows before the position moves.
    executeDelayedItemsLayout();
    const int h = rowHeight(model()->index(start, 0));
    if (h > 0 && start * h < top)
        bar->setValue(top + (end - start + 1) * h);
}

void TListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}

void TListView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint());
}

void TListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(event->position().toPoint());
}

void TListView::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave();
}
