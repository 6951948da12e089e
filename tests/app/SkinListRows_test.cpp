// Screenshots of the program in every skin: the rows of both lists have one height, at least
// 15 px, with the top row whole, whether or not a row carries the marker.
#include "MainWindowUi.h"
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/TSkinManager.h"
#include "app/TfMain.h"
#include "platform/ProgramFolder.h"
#include "support/TestEnv.h"
#include "windows/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QStringList kTracks{"Северное сияние", "Ёлочные огни", "Rock & Roll Station", "Ветер перемен", "Полночь"};
const QStringList kArtists{"Аврора", "Полярный круг", "The Orvanta Band", "Ветер", "Ночные тени"};
const QStringList kAlbums{"Зима", "Праздник", "Live", "Перемены", "Тьма"};

struct ListRows : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<TfMain> main;
    TSkinManager* skins = nullptr;

    void SetUp() override
    {
        for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            QFontDatabase::addApplicationFont(QLatin1String(file));
        QFont font(QStringLiteral("Tahoma"));
        font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
        font.setPixelSize(11);
        QApplication::setFont(font);
        ProgramFolder::SetOverride(dir.path());
        Dialogs::SetSink([](Dialogs::Kind, const QString&, const QString&) {});
        main = std::make_unique<TfMain>(InstallSettings{});
        ASSERT_TRUE(WaitListsRead(main));
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        skins = main->findChild<TSkinManager*>();
        ASSERT_NE(skins, nullptr);
    }
    void TearDown() override
    {
        main.reset();
        ProgramFolder::SetOverride(QString());
        Dialogs::SetSink({});
    }

    // The seven skin entries of the main menu, in order.
    QList<QAction*> SkinEntries() const
    {
        QList<QAction*> entries;
        for (QAction* a : main->findChildren<QAction*>())
            if (TSkinManager::SkinNames().contains(a->text() + QStringLiteral(" (internal)")))
                entries << a;
        return entries;
    }
    static void Settle() { TestEnv::WaitFor([] { return false; }, 120); }
};

// The rows [top, bottom] of the one selected row of `view`, found on its picture by the skin's
// colour of a selected row; {-1, -1} when there is none. Only the viewport's lines count: the
// view's frame (the focus ring is drawn in the same colour) is not a row.
std::pair<int, int> SelectedBand(TListView* view, QRgb hot)
{
    const QImage shot = view->grab().toImage();
    const QRect vp = view->viewport()->geometry();
    int top = -1, bottom = -1;
    for (int y = vp.top(); y <= vp.bottom() && y < shot.height(); ++y) {
        int hits = 0, all = 0;
        for (int x = vp.left() + 2; x < vp.right() - 2; ++x, ++all)
            hits += (shot.pixel(x, y) | 0xff000000u) == (hot | 0xff000000u);
        if (hits * 2 > all) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

TEST_F(ListRows, RowsOfBothListsHaveOneHeightInEverySkin)
{
    auto* stack = main->findChild<QStackedWidget*>("nbPlaylists");
    ASSERT_NE(stack, nullptr);
    for (QAction* entry : SkinEntries()) {
        entry->trigger();
        const QRgb hot = skins->Section(QStringLiteral("EDIT")).HotColor;
        for (const char* name : {"lvPlayList", "lvRadioPlaylist"}) {
            auto* view = main->findChild<TListView*>(name);
            ASSERT_NE(view, nullptr);
            stack->setCurrentWidget(view->parentWidget());
            auto* model = qobject_cast<TListModel*>(view->model());
            model->SetSource({&kTracks, &kArtists, &kAlbums}, int(kTracks.size()));
            const int headerBottom = view->header()->geometry().bottom();
            int height = -1;
            for (int marked : {0, 3, -1}) {
                model->SetMarkedRow(marked);
                for (int row : {0, 2, 3}) {
                    view->selectionModel()->select(model->index(row, 0),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    Settle();
                    const auto [top, bottom] = SelectedBand(view, hot);
                    const std::string where = entry->text().toStdString() + " " + name + " marked "
                        + std::to_string(marked) + " row " + std::to_string(row);
                    ASSERT_GE(top, 0) << where;
                    if (height < 0)
                        height = bottom - top + 1;
                    EXPECT_EQ(bottom - top + 1, height) << where;
                    EXPECT_GE(bottom - top + 1, 15) << where;
                    if (row == 0) {  // the top row starts right under the header, whole
                        EXPECT_EQ(top, headerBottom + 1) << where;
                    }
                }
            }
            view->ClearSelection();
        }
        stack->setCurrentIndex(0);
    }
}

} // namespace
