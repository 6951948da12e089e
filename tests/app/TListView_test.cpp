// The list view's own handling of focus and activation changes, and how its rows are drawn.
#include "app/TListModel.h"
#include "app/SkinStyleSheet.h"
#include "app/SkinTable.h"
#include "app/TListView.h"
#include "support/TestEnv.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPaintEvent>
#include <QStyledItemDelegate>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Records the regions the list's rows are painted in.
struct PaintLog : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

struct Window {
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    TListView* view = new TListView(&window);
    QStringList rows { "a", "b", "c", "d", "e", "f" };
    TListModel model { { "Трек" }, false };
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(view);
        model.SetSource({ &rows }, int(rows.size()));
        view->setModel(&model);
        window.resize(300, 300);
        window.show();
    }
};
}

// Leaving the list repaints its focus frame and the current row only, not every row shown.
TEST(ListView, FocusLeavingRepaintsOnlyTheCurrentRow)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.view->setCurrentIndex(w.model.index(2, 0));
    w.view->setFocus();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w.view->hasFocus(); }, 2000));
    QTest::qWait(50);  // the repaints of the focus coming in
    PaintLog log;
    w.view->viewport()->installEventFilter(&log);
    w.other->setFocus();
    QTest::qWait(100);
    const QRect row = w.view->visualRect(w.model.index(2, 0));
    EXPECT_FALSE(log.painted.isEmpty());
    EXPECT_GE(log.painted.boundingRect().top(), row.top());
    EXPECT_LE(log.painted.boundingRect().bottom(), row.bottom());
}

// A list that has the focus when it is destroyed: its widget part takes the focus away last,
// when the list itself is gone.
TEST(ListView, DestroyedWhileFocused)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.view->setFocus();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return w.view->hasFocus(); }, 2000));
    delete w.view;
    EXPECT_TRUE(w.other->isVisible());
}

// The header keeps its measured height over replaced rows and measures again when its font or
// captions change.
TEST(ListView, HeaderHeightFollowsFontAndCaptions)
{
    Window w;
    QHeaderView* header = w.view->header();
    const int small = header->sizeHint().height();
    ASSERT_GT(small, 0);
    w.model.SetSource({ &w.rows }, 3);
    EXPECT_EQ(header->sizeHint().height(), small);
    QFont big = header->font();
    big.setPointSize(big.pointSize() * 3);
    header->setFont(big);
    const int large = header->sizeHint().height();
    EXPECT_GT(large, small);
    w.model.SetSource({ &w.rows }, 4);  // the view lays out its rows and takes the header's height
    EXPECT_TRUE(TestEnv::WaitFor([&] { return header->height() == large; }, 2000)) << header->height();
    TListModel twoLines { { "Трек\nИсполнитель" }, false };
    w.view->setModel(&twoLines);
    EXPECT_GT(header->sizeHint().height(), large);
}

// The list draws each cell's text itself from a kept layout: in every skin its rows are the same,
// pixel for pixel, as the style draws them (long texts cut with dots, Cyrillic, the selected row,
// the marker picture), also after a column is narrowed and the cut moves.
TEST(ListView, RowsLookAsTheStyleDrawsThemInEverySkin)
{
    QWidget window;
    auto* view = new TListView(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    QStringList tracks { "Утренний туман", "Ёлки-палки и очень длинное название трека, которое не помещается",
                         "Neon Drive", "Café Lumière" };
    QStringList artists { "Алиса Ветрова", "ВИА «Снегири»", "The Vectors", "Les Ondes" };
    TListModel model { { "Трек", "Артист" }, true };
    model.SetSource({ &tracks, &artists }, int(tracks.size()));
    model.SetMarkedRow(0);
    view->setModel(&model);
    view->header()->resizeSection(0, 150);
    view->header()->resizeSection(1, 90);
    window.resize(300, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->setCurrentIndex(model.index(1, 0));
    const auto asTheStyleDraws = [&](const char* where) {
        const QImage own = view->viewport()->grab().toImage();
        QAbstractItemDelegate* kept = view->itemDelegate();
        QStyledItemDelegate plain;
        view->setItemDelegate(&plain);
        const QImage styled = view->viewport()->grab().toImage();
        view->setItemDelegate(kept);
        EXPECT_EQ(own, styled) << where;
    };
    for (const TSkin& skin : InternalSkins()) {
        window.setStyleSheet(SkinStyleSheet(skin));
        asTheStyleDraws(qPrintable(skin.Name));
    }
    view->header()->resizeSection(1, 60);
    asTheStyleDraws("narrowed");
}
