// The window shell on a real main window (offscreen): folding in every order, the playlist
// area around radio mode, the hint-driven fold buttons, one About window at a time, the skins
// and their menu entries, the ticker's colour, the tray menu and the lists' mouse-leave rule.
#include "MainWindowUi.h"
#include "app/SkinTable.h"
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/TSkinManager.h"
#include "app/TTitleBar.h"
#include "app/TfMain.h"
#include "support/TestEnv.h"
#include "platform/ProgramFolder.h"
#include "windows/Browser.h"
#include "windows/Dialogs.h"
#include "windows/TfAbout.h"
#include "windows/TfMailer.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Each test gets a fresh main window over a temporary program folder, with dialogs sent to a sink
// that drops them. SetUp waits until the window's lists are read and shows it at its unfolded
// 341x546 client size. TearDown undoes each global override, so the next test starts without them.
class Shell : public testing::Test {
protected:
    void SetUp() override
    {
        // Files the window looks up under the program folder resolve inside this temporary
        // directory, which is removed along with the fixture.
        ProgramFolder::SetOverride(Dir.path());
        // Every dialog kind, title and text goes to a lambda that ignores it.
        Dialogs::SetSink([](Dialogs::Kind, const QString&, const QString&) {});
        Main = std::make_unique<TfMain>(Settings());
        // The geometry checks below depend on the lists having been read, so the test stops here
        // if they never are.
        ASSERT_TRUE(WaitListsRead(Main));
        Main->show();
        // 341x546 is the unfolded client size that every folding table below counts down from.
        ASSERT_EQ(Client(), QSize(341, 546));
    }
    void TearDown() override
    {
        // The window goes first, before the About window and the global overrides are undone;
        // deleting a null fAbout does nothing.
        Main.reset();
        delete fAbout;
        Dialogs::SetSink({});
        ProgramFolder::SetOverride(QString());
        // The application style sheet is reset, so a style set during one test does not carry into
        // the next.
        qApp->setStyleSheet(QString());
    }
    // These are the site address and text for the Help menu's site entry;
    // SiteEntryOpensOnlyWebAddresses expects exactly this address to be opened.
    static InstallSettings Settings()
    {
        InstallSettings s;
        s.SiteUrl = QStringLiteral("http://127.0.0.1:9/label");
        s.SiteText = QStringLiteral("label");
        return s;
    }
    QSize Client() const { return Ui(Main).Client->size(); }
    // Flattens a menu into its entry texts, with "-" for each separator, so a whole menu can be
    // compared at once with ElementsAre.
    QStringList Captions(const QMenu* menu) const
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TfMain> Main;
};

// Every order of folding the two blocks gives the client size of what is shown, and the
// window's height follows it.
TEST_F(Shell, FoldingInEveryOrder)
{
    enum Click { Ads, Playlist };
    struct Case {
        std::vector<Click> clicks;
        std::vector<int> heights;  // client height after each click
    };
    // Heights count down from 546: hiding the ads removes 203 (343), hiding the playlist removes
    // 227 (319), and hiding both leaves 546-203-227=116. For example, Ads, Playlist, Playlist, Ads
    // goes 343, 116, 343, 546.
    const Case cases[] = {
        { { Ads, Ads }, { 343, 546 } },
        { { Playlist, Playlist }, { 319, 546 } },
        { { Ads, Playlist, Ads, Playlist }, { 343, 116, 319, 546 } },
        { { Ads, Playlist, Playlist, Ads }, { 343, 116, 343, 546 } },
        { { Playlist, Ads, Ads, Playlist }, { 319, 116, 319, 546 } },
        { { Playlist, Ads, Playlist, Ads }, { 319, 116, 343, 546 } },
    };
    // The frame is measured once on the unfolded window, so each check also proves that the outer
    // height changes by exactly the client change.
    const int frame = Main->height() - Client().height();
    // Every case ends with both blocks shown again, so all cases can run on one window, each
    // starting from 546.
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            QTest::mouseClick(c.clicks[i] == Ads ? Ui(Main).bHideAds : Ui(Main).bHidePlaylist, Qt::LeftButton);
            EXPECT_EQ(Client(), QSize(341, c.heights[i])) << "step " << i;
            EXPECT_EQ(Main->height(), c.heights[i] + frame) << "step " << i;
        }
    }
}

TEST_F(Shell, FoldButtonsShowWhatTheyWillDo)
{
    struct Step {
        // A pointer to member lets one step table address either button on the current Ui(Main).
        QToolButton* MainWindowUi::*button;
        QString hint;
        int image;
    };
    // After each click the hint names what the next click would do, and the image index follows
    // it. The ads button uses 2 and 3 and the playlist button uses 0 and 1, with the odd index
    // going with a "show" hint.
    const Step steps[] = {
        { &MainWindowUi::bHideAds, QStringLiteral("Показать рекламный блок"), 3 },
        { &MainWindowUi::bHideAds, QStringLiteral("Скрыть рекламный блок"), 2 },
        { &MainWindowUi::bHidePlaylist, QStringLiteral("Показать плейлист"), 1 },
        { &MainWindowUi::bHidePlaylist, QStringLiteral("Скрыть плейлист"), 0 },
    };
    EXPECT_EQ(TfMain::ImageIndex(Ui(Main).bHideAds), 2);
    EXPECT_EQ(TfMain::ImageIndex(Ui(Main).bHidePlaylist), 0);
    for (const Step& s : steps) {
        QToolButton* b = Ui(Main).*s.button;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(b->toolTip(), s.hint);
        EXPECT_EQ(TfMain::ImageIndex(b), s.image);
        // Equal cache keys show that the button carries the icon ShowHideImage returns for that
        // index, not merely one that looks alike.
        EXPECT_EQ(b->icon().cacheKey(), Main->ShowHideImage(s.image).cacheKey());
    }
}

// The buttons decide by their hint, not by what is on screen: a hint that disagrees with the
// block still toggles the block and then sets the hint from what it was.
TEST_F(Shell, FoldButtonsDecideByTheirHint)
{
    // The hint claims the ads are hidden while they are shown. The click still hides them, yet the
    // new hint and image 2 come from the old hint, not from the block.
    Ui(Main).bHideAds->setToolTip(QStringLiteral("Показать рекламный блок"));
    Main->bHideAdsClick();
    EXPECT_TRUE(Ui(Main).pnAds->isHidden());
    EXPECT_EQ(Ui(Main).bHideAds->toolTip(), QStringLiteral("Скрыть рекламный блок"));
    EXPECT_EQ(TfMain::ImageIndex(Ui(Main).bHideAds), 2);

    Ui(Main).bHidePlaylist->setToolTip(QStringLiteral("Показать плейлист"));
    Main->bHidePlaylistClick();
    EXPECT_TRUE(Ui(Main).nbPlaylists->isHidden());
    EXPECT_EQ(Ui(Main).bHidePlaylist->toolTip(), QStringLiteral("Скрыть плейлист"));
    // Both blocks are now folded, so the client drops to 116 even though both hints say "hide".
    EXPECT_EQ(Client(), QSize(341, 116));
}

TEST_F(Shell, RadioModeHidesAndRestoresThePlaylistArea)
{
    enum Act { RadioOn, RadioOff, Listener };
    struct Case {
        const char* name;
        std::vector<Act> acts;
        bool shownAtEnd;
        bool wasHidden;
    };
    // wasHidden is what PlaylistHiddenForRadio reports at the end. It is true only when the
    // listener folded the playlist before radio mode began. Folding it during radio mode, as in
    // the third case, does not keep it hidden after restore.
    const Case cases[] = {
        { "shown before radio", { RadioOn, RadioOff }, true, false },
        { "hidden by the listener before radio", { Listener, RadioOn, RadioOff }, false, true },
        { "shown and hidden again in radio mode", { RadioOn, Listener, Listener, RadioOff }, true, false },
        { "shown in radio mode and left shown", { RadioOn, Listener, RadioOff }, true, false },
    };
    for (const Case& c : cases) {
        // Each case gets a new window, so it starts unfolded and outside radio mode.
        Main = std::make_unique<TfMain>(Settings());
        ASSERT_TRUE(WaitListsRead(Main));
        Main->show();
        for (Act a : c.acts) {
            if (a == RadioOn) {
                Main->HidePlaylistForRadio();
                EXPECT_TRUE(Ui(Main).nbPlaylists->isHidden()) << c.name;
                EXPECT_EQ(Ui(Main).bHidePlaylist->toolTip(), QStringLiteral("Показать плейлист")) << c.name;
                EXPECT_EQ(TfMain::ImageIndex(Ui(Main).bHidePlaylist), 1) << c.name;
            } else if (a == RadioOff) {
                Main->RestorePlaylistAfterRadio();
            } else {
                QTest::mouseClick(Ui(Main).bHidePlaylist, Qt::LeftButton);
            }
        }
        EXPECT_EQ(!Ui(Main).nbPlaylists->isHidden(), c.shownAtEnd) << c.name;
        EXPECT_EQ(Main->PlaylistHiddenForRadio(), c.wasHidden) << c.name;
        // The ads are never folded here, so the height is 546, or 319 with the playlist folded.
        EXPECT_EQ(Client().height(), c.shownAtEnd ? 546 : 319) << c.name;
        EXPECT_EQ(Ui(Main).bHidePlaylist->toolTip(),
                  c.shownAtEnd ? QStringLiteral("Скрыть плейлист") : QStringLiteral("Показать плейлист"))
            << c.name;
    }
}

// While the window is in the tray the folding still sets the right height.
TEST_F(Shell, FoldingWhileHiddenInTheTray)
{
    // The window is hidden to the tray first, so both folds below happen while it is not visible.
    Ui(Main).pmItemShowHide->trigger();
    ASSERT_FALSE(Main->isVisible());
    Main->HidePlaylistForRadio();
    Main->bHideAdsClick();
    Ui(Main).pmItemShowHide->trigger();
    // Radio mode folded the playlist and the click folded the ads, so 116 is expected once the
    // window is shown again.
    EXPECT_EQ(Client(), QSize(341, 116));
}

TEST_F(Shell, MenusAreAsTheListenerSeesThem)
{
    ASSERT_THAT(Captions(Ui(Main).pmTray), ElementsAre("Показать/Скрыть", "О программе", "-", "Закрыть"));
    const QList<QAction*> top = Ui(Main).pmMain->actions();
    // top[0] and top[1] are indexed below, so fewer than two entries stops the test here.
    ASSERT_GE(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QStringLiteral("Скины"));
    EXPECT_THAT(Captions(top[0]->menu()),
                ElementsAre("TV-b", "WOT", "XPSilver", "Snow Leopard", "Ubuntu", "Android OS", "iOS4"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Помощь"));
    EXPECT_THAT(Captions(top[1]->menu()), ElementsAre("Официальный сайт", "Контакты", "О программе"));
    // Title-bar item 0 drops the main menu down; item 1 is hidden.
    EXPECT_EQ(Ui(Main).tbMainItems[0]->menu(), Ui(Main).pmMain);
    EXPECT_FALSE(Ui(Main).tbMainItems[1]->isVisible());
    EXPECT_EQ(Ui(Main).tbMainItems[2]->toolTip(), QStringLiteral("Включить радио"));
    EXPECT_EQ(Ui(Main).tbMainItems[3]->toolTip(), QStringLiteral("Обновить плейлист"));
    EXPECT_EQ(qobject_cast<TTitleBar*>(Ui(Main).tbMain)->ItemImage(2), 6);
    EXPECT_EQ(qobject_cast<TTitleBar*>(Ui(Main).tbMain)->ItemImage(3), 8);
    EXPECT_TRUE(Main->windowTitle() == QStringLiteral("Orvanta"));
}

// Each skin entry checks itself only, switches the whole program to its skin and gives the
// ticker the skin's EDIT colour.
TEST_F(Shell, SkinEntriesFormOneRadioGroup)
{
    EXPECT_EQ(Main->Skins()->SkinName(), QStringLiteral("TV-b (internal)"));
    EXPECT_TRUE(Ui(Main).pmiSkins[0]->isChecked());
    // Before any change the ticker is dark grey with silver text.
    EXPECT_EQ(Ui(Main).rtmAds->palette().color(QPalette::Window), QColor(42, 42, 42));
    EXPECT_EQ(Ui(Main).rtmAds->palette().color(QPalette::Text), QColor(Qt::lightGray));
    // A second pass makes every entry, including TV-b, get applied over some other skin, not only
    // over the starting one.
    for (int pass = 0; pass < 2; ++pass) {
        for (QAction* entry : Ui(Main).pmiSkins) {
            entry->trigger();
            // SkinName is the entry caption plus " (internal)". The same string is the key into
            // SkinNames.
            const QString name = entry->text() + QStringLiteral(" (internal)");
            EXPECT_EQ(Main->Skins()->SkinName(), name);
            for (QAction* other : Ui(Main).pmiSkins)
                EXPECT_EQ(other->isChecked(), other == entry) << other->text().toStdString();
            // InternalSkins and SkinNames are indexed alike, so the name's index picks that skin's
            // data.
            const TSkin& skin = InternalSkins()[TSkinManager::SkinNames().indexOf(name)];
            const QPalette ticker = Ui(Main).rtmAds->palette();
            EXPECT_EQ(ticker.color(QPalette::Window).rgb(), skin.Section("EDIT").Color) << name.toStdString();
            // The text colour is not fixed per skin. It only has to reach a contrast of 4.5
            // against the background, as SkinContrast measures it.
            EXPECT_GE(SkinContrast(ticker.color(QPalette::Text).rgb(), ticker.color(QPalette::Window).rgb()), 4.5)
                << name.toStdString();
        }
    }
}

// The chosen skin is not kept: a new main window starts with "TV-b (internal)" again.
TEST_F(Shell, EveryStartBeginsWithTvb)
{
    // Entry 3 is "Snow Leopard" in the skin menu order checked by MenusAreAsTheListenerSeesThem.
    Ui(Main).pmiSkins[3]->trigger();
    ASSERT_EQ(Main->Skins()->SkinName(), QStringLiteral("Snow Leopard (internal)"));
    // The new window is built before the assignment destroys the old one, so both exist briefly.
    Main = std::make_unique<TfMain>(Settings());
    ASSERT_TRUE(WaitListsRead(Main));
    EXPECT_EQ(Main->Skins()->SkinName(), QStringLiteral("TV-b (internal)"));
    EXPECT_TRUE(Ui(Main).pmiSkins[0]->isChecked());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST_F(Shell, OneAboutWindowAtATime)
{
    Ui(Main).pmiMainAbout->trigger();
    ASSERT_NE(fAbout, nullptr);
    TfAbout* first = fAbout;
    Ui(Main).pmiMainAbout->trigger();
    // Tray entry 1 is "О программе", so this third request comes from the tray.
    Ui(Main).pmTray->actions()[1]->trigger();
    int count = 0;
    // Visible TfAbout top-level widgets are counted rather than trusting fAbout alone.
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<TfAbout*>(w) != nullptr && w->isVisible();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fAbout, first);
    first->close();
    // fAbout becomes null only once the closed window is gone, so the test waits up to 2000 ms for
    // it.
    ASSERT_TRUE(TestEnv::WaitFor([] { return fAbout == nullptr; }, 2000));
    Ui(Main).pmiMainAbout->trigger();
    EXPECT_NE(fAbout, nullptr);
}

TEST_F(Shell, OneFeedbackWindowAtATime)
{
    Ui(Main).pmiMainContacts->trigger();
    ASSERT_NE(fMailer, nullptr);
    TfMailer* first = fMailer;
    Ui(Main).pmiMainContacts->trigger();
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<TfMailer*>(w) != nullptr && w->isVisible();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fMailer, first);
    first->close();
    ASSERT_TRUE(TestEnv::WaitFor([] { return fMailer == nullptr; }, 2000));
    Ui(Main).pmiMainContacts->trigger();
    EXPECT_NE(fMailer, nullptr);
    // Teardown deletes only fAbout, so this test deletes the last mailer itself.
    delete fMailer;
}

TEST_F(Shell, SiteEntryOpensOnlyWebAddresses)
{
    QList<QUrl> opened;
    // OpenInBrowser is a replaceable global. The stub records each address instead of opening it,
    // and EXPECT_THAT, not ASSERT, lets the restore below run even on failure.
    auto old = OpenInBrowser;
    OpenInBrowser = [&opened](const QUrl& u) { opened << u; };
    Ui(Main).pmiMainSite->trigger();
    EXPECT_THAT(opened, ElementsAre(QUrl(QStringLiteral("http://127.0.0.1:9/label"))));
    OpenInBrowser = old;
}

// "Показать/Скрыть" hides a shown window, also a minimised one, and brings it back restored.
TEST_F(Shell, ShowHideFromTheTray)
{
    Ui(Main).pmItemShowHide->trigger();
    EXPECT_FALSE(Main->isVisible());
    Ui(Main).pmItemShowHide->trigger();
    EXPECT_TRUE(Main->isVisible());
    // The window is minimised but still counts as shown. The toggle must hide it and then bring it
    // back not minimised.
    Main->showMinimized();
    Ui(Main).pmItemShowHide->trigger();
    EXPECT_FALSE(Main->isVisible());
    Ui(Main).pmItemShowHide->trigger();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Main->windowState() & Qt::WindowMinimized);
}

TEST_F(Shell, LeavingAListClearsItsSelection)
{
    const QStringList titles{ QStringLiteral("Ёж"), QStringLiteral("Rock & Roll"), QStringLiteral("Три") };
    for (TListView* view : { Ui(Main).lvPlayList, Ui(Main).lvRadioPlaylist }) {
        auto* model = qobject_cast<TListModel*>(view->model());
        // Both lists get the same three titles; row 1 is the one with the ampersand.
        model->SetSource({ &titles }, titles.size());
        view->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_EQ(view->SelectedRow(), 1);
        // A synthetic Leave event stands in for the pointer moving off the list.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view, &leave);
        EXPECT_FALSE(view->selectionModel()->hasSelection());
        // The model was handed the address of the local titles, so it is cleared before they go
        // out of scope.
        model->Clear();
    }
}

// An ampersand is text, not an accelerator mark: the status line is as wide as its text.
TEST_F(Shell, AmpersandShowsAsItself)
{
    Ui(Main).lbTrack->setText(QStringLiteral("Rock & Roll"));
    const QFontMetrics fm(Ui(Main).lbTrack->font());
    // If the ampersand were taken as an accelerator mark it would not be drawn, and the hint could
    // be narrower than the full text.
    EXPECT_GE(Ui(Main).lbTrack->sizeHint().width(), fm.horizontalAdvance(QStringLiteral("Rock & Roll")));
    EXPECT_TRUE(Ui(Main).tbMainItems[0]->text().isEmpty());
}

TEST_F(Shell, DeactivationPutsTheMenuItemBack)
{
    // The pressed state is forced by hand, and deactivating the window must release it.
    Ui(Main).tbMainItems[0]->setDown(true);
    Main->aeMainDeactivate();
    EXPECT_FALSE(Ui(Main).tbMainItems[0]->isDown());
}

} // namespace
