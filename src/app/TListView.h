#pragma once
// A read-only report view: whole-row selection, fixed column widths within limits, headers that
// cannot be clicked, pixel scrolling, and the pointer events the main window handles.
#include <QFontMetrics>
#include <QPoint>
#include <QTreeView>
#include <functional>
#include <vector>

class TListView : public QTreeView {
    Q_OBJECT
public:
    struct Column {
        int width, min, max;
    };
    // Rows are never lower than this: the 16-pixel marker picture and one pixel more.
    static constexpr int kMinRowHeight = 17;
    // The height of every row for text of `metrics`.
    static int RowHeight(const QFontMetrics& metrics);

    explicit TListView(QWidget* parent = nullptr);
    // Sets the widths and their limits; call after the model is set.
    void SetColumns(std::vector<Column> columns);

    // Top of `row` in viewport pixels (may be negative or beyond the height when scrolled away).
    int RowTop(int row) const;
    // Scrolls the contents by `dy` pixels (positive moves later rows up).
    void ScrollByPixels(int dy);
    int SelectedRow() const;
    void ClearSelection();

    std::function<void()> OnDblClick;
    std::function<void()> OnMouseLeave;
    std::function<void(QPoint)> OnMouseMove;  // viewport coordinates
    std::function<void(QPoint)> OnMouseUp;

protected:
    // Rows that come in above the first row shown push the scroll position down by their
    // height: the rows on screen stay where they are. At the very top the new rows show.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ClampSection(int section, int newSize);
    std::vector<Column> FColumns;
};
