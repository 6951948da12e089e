/*
 * Finds the main window's child widgets, timers, tray icon, menus and actions by object name and
 * keeps typed pointers to them, so tests can reach controls the window does not expose. Each
 * lookup that fails adds a non-fatal test failure naming the object and leaves that pointer null,
 * so construction always completes. The list models and skin entries are read from controls found
 * earlier in the constructor. Free helpers wait for the window's saved lists to be read and build
 * a MainWindowUi in one expression.
 */
#pragma once
// The main window's controls as a UI test finds them: by their object names, which are the
// names the window's design gives them. The window keeps its widgets to itself.
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/TRealTimeMarquee.h"
#include "app/TfMain.h"
#include "support/TestEnv.h"
#include "vis/TPanel.h"

#include <QFrame>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

struct MainWindowUi {
    explicit MainWindowUi(const TfMain& w)
    {
        // T is deduced from the field, so findChild searches for exactly that field's type, and a
        // child of another type counts as missing.
        const auto find = [&w]<class T>(T*& field, const QString& name) {
            field = w.findChild<T*>(name);
            EXPECT_NE(field, nullptr) << name.toStdString();
        };
        find(lbTrack, "lbTrack");
        find(panel2, "panel2");
        find(Label1, "Label1");
        find(Label2, "Label2");
        find(ScrollBar1, "ScrollBar1");
        find(tbVolume, "tbVolume");
        find(TrackBar2, "TrackBar2");
        find(bLoop, "bLoop");
        find(bRandom, "bRandom");
        find(bPlay, "bPlay");
        find(bPause, "bPause");
        find(bStop, "bStop");
        find(bNext, "bNext");
        find(bPrevious, "bPrevious");
        find(bHideAds, "bHideAds");
        find(bHidePlaylist, "bHidePlaylist");
        find(lvPlayList, "lvPlayList");
        find(lvRadioPlaylist, "lvRadioPlaylist");
        find(nbPlaylists, "nbPlaylists");
        find(nbAdButtons, "nbAdButtons");
        find(pnPlayer, "pnPlayer");
        find(pnAds, "pnAds");
        find(pnMarquee, "pnMarquee");
        find(rtmAds, "rtmAds");
        find(imgBanner, "imgBanner");
        find(tbMain, "tbMain");
        find(Client, "Client");
        find(tmrPlaying, "tmrPlaying");
        find(tmrUpdate, "tmrUpdate");
        find(aeMainIdleTimer, "aeMainIdleTimer");
        find(tiMain, "tiMain");
        find(pmTray, "pmTray");
        find(pmMain, "pmMain");
        find(pmItemShowHide, "pmItemShowHide");
        find(pmiMainSite, "pmiMainSite");
        find(pmiMainContacts, "pmiMainContacts");
        find(pmiMainAbout, "pmiMainAbout");
        // The skin entries: the first submenu of the main menu, in menu order.
        if (pmMain && !pmMain->actions().isEmpty() && pmMain->actions().first()->menu())
            pmiSkins = pmMain->actions().first()->menu()->actions();
        // Toolbar items are named from zero: tbMainItems[3] is "tbMainItem3".
        for (int i = 0; i < 4; ++i)
            find(tbMainItems[i], QStringLiteral("tbMainItem%1").arg(i));
        // Speed buttons are named from one, so sSpeedButtons[0] is "sSpeedButton1" and
        // sSpeedButtons[7] is "sSpeedButton8".
        for (int i = 0; i < 8; ++i)
            find(sSpeedButtons[i], QStringLiteral("sSpeedButton%1").arg(i + 1));
        // This is null when the view was not found or when its model is not a TListModel.
        lvPlayListModel = lvPlayList ? qobject_cast<TListModel*>(lvPlayList->model()) : nullptr;
        lvRadioPlaylistModel = lvRadioPlaylist ? qobject_cast<TListModel*>(lvRadioPlaylist->model()) : nullptr;
    }
    // Dereferences w, so a null pointer is not allowed.
    explicit MainWindowUi(const TfMain* w)
        : MainWindowUi(*w)
    {
    }
    explicit MainWindowUi(const std::unique_ptr<TfMain>& w)
        : MainWindowUi(*w)
    {
    }

    // The constructor sets each pointer, to the found object or to null; pmiSkins stays empty when
    // the main menu has no submenu first.
    QLabel *lbTrack, *Label1, *Label2, *imgBanner;
    TPanel* panel2;
    QSlider *ScrollBar1, *tbVolume, *TrackBar2;
    QToolButton *bLoop, *bRandom, *bPlay, *bPause, *bStop, *bNext, *bPrevious, *bHideAds, *bHidePlaylist;
    TListView *lvPlayList, *lvRadioPlaylist;
    TListModel *lvPlayListModel, *lvRadioPlaylistModel;
    QStackedWidget *nbPlaylists, *nbAdButtons;
    QFrame *pnPlayer, *pnAds, *pnMarquee;
    TRealTimeMarquee* rtmAds;
    QWidget *tbMain, *Client;
    QTimer *tmrPlaying, *tmrUpdate, *aeMainIdleTimer;
    QSystemTrayIcon* tiMain;
    QMenu *pmTray, *pmMain;
    QAction *pmItemShowHide, *pmiMainSite, *pmiMainContacts, *pmiMainAbout;
    QList<QAction*> pmiSkins;
    QToolButton* tbMainItems[4];
    QToolButton* sSpeedButtons[8];
};

// Waits until the window has put the lists saved in the program folder in place (they are read on
// a worker at start-up; the first refresh waits for them).
inline bool WaitListsRead(const TfMain& w, int ms = 30000)
{
    // Returns TestEnv::WaitFor's answer for ListsRead() within ms milliseconds, 30000 by default.
    return TestEnv::WaitFor([&w] { return w.ListsRead(); }, ms);
}
inline bool WaitListsRead(const std::unique_ptr<TfMain>& w, int ms = 30000) { return WaitListsRead(*w, ms); }

// Shorthand in tests: Ui(w).lbTrack->text().
inline MainWindowUi Ui(const TfMain& w) { return MainWindowUi(w); }
// Each call repeats every lookup and check, so keep the result in a local when it is used several
// times.
inline MainWindowUi Ui(const TfMain* w) { return MainWindowUi(w); }
inline MainWindowUi Ui(const std::unique_ptr<TfMain>& w) { return MainWindowUi(w); }
