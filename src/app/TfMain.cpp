#include "TfMain.h"

#include "FirstPaint.h"
#include "ProgramRandom.h"
#include "TBassPlayerAdapter.h"
#include "TListModel.h"
#include "TQtSessionClock.h"
#include "TShownPacer.h"
#include "TSkinManager.h"
#include "TListView.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/AppError.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "vis/TPanel.h"
#include "vis/TSpectrum.h"
#include "windows/Dialogs.h"
#include "windows/TfNews.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <exception>

namespace {
constexpr int kIdleMs = 1000;  // the idle check's pace
}

TfMain* fMain = nullptr;

TfMain::TfMain(InstallSettings settings, TSessionClock* clock, QWidget* parent)
    : QWidget(parent)
    , FSettings(std::move(settings))
{
    if (!clock)
        clock = FOwnClock = new TQtSessionClock(this);
    FSession = new TPlaybackSession(*clock, this);
    FSession->SetConnectivityCheck([] { return ::IsConnectedToInternet(); });
    fMain = this;
    TfNews::SetMainWindow(this);  // a click on the popup brings this window forward
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Orvanta"));
    // The skin first: widgets made under its style sheet are styled once, when first shown,
    // instead of being restyled all together when it comes.
    smMain = new TSkinManager(this);
    BuildLayout();
    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    // Stands in for the application's idle notification: a cheap check once a second, and at once
    // when NetworkManager tells of a change (the routing tables, its fallback, are read at most
    // once a second anyway). Each tick wakes the program: more often would cost more than it finds.
    aeMainIdleTimer = new QTimer(this);
    aeMainIdleTimer->setObjectName(QStringLiteral("aeMainIdleTimer"));
    aeMainIdleTimer->setInterval(kIdleMs);
    // On whole seconds, like the position display: the two share a wake-up.
    aeMainIdleTimer->setTimerType(Qt::VeryCoarseTimer);
    connect(aeMainIdleTimer, &QTimer::timeout, this, &TfMain::aeMainIdle);
    SetConnectivityListener([window = QPointer<TfMain>(this)] {
        if (window)
            window->aeMainIdle();
    });
    // The banner stands still while it cannot be seen: its page not shown, or the window hidden.
    FShownPacer = new TShownPacer(imgBanner, [this](bool seen) { RunBanner(seen); });
    ConnectShell();
    ConnectPlayback();
    ConnectRadio();
    ConnectRefresh();
    ConnectAds();
    FormCreate();
    aeMainIdleTimer->start();
}

TfMain::~TfMain()
{
    // The spectrum's frames may be drawn on the frame thread: they end before the player and the
    // panel they use go.
    delete sp;
    sp = nullptr;
    // The window's children are hidden as it goes; the pacer must not call back into what is no
    // longer a main window by then.
    delete FShownPacer;
    // The saved lists' readers touch nothing of the window, but their threads must end first.
    for (QThread* reader : findChildren<QThread*>(SavedListsReader, Qt::FindDirectChildrenOnly))
        reader->wait();
    // The session lets go of the player and of its clock before they go.
    FSession->SetPlayer(nullptr);
    delete FSession;
    FSession = nullptr;
    if (fMain == this) {
        fMain = nullptr;
        TfNews::SetMainWindow(nullptr);
        TfNews::DropSpare();
    }
}

template <class F> void TfMain::RunStep(F&& step)
{
    // A failing step is reported and the later steps still run: a missing radio.xml must not
    // keep the first refresh from fetching a fresh copy.
    try {
        step();
    } catch (const AppError& e) {
        Dialogs::Error(this, e.Message());
    } catch (const std::exception& e) {
        Dialogs::Error(this, QString::fromLocal8Bit(e.what()));
    }
}

void TfMain::FormCreate()
{
    RunStep([] { ProgramRandom().seed(quint32(QDateTime::currentMSecsSinceEpoch())); });
    RunStep([this] { LoadUpdateSettings(); });
    // The radio clock (tmrDifTime) runs in the session from its creation on.
    RunStep([this] {
        tmrPlaying = new QTimer(this);
        tmrPlaying->setObjectName(QStringLiteral("tmrPlaying"));
        tmrPlaying->setInterval(1000);
        // The position is shown in whole seconds: the ticks come on whole seconds of the system's
        // clock, in the same wake-up as the idle check's.
        tmrPlaying->setTimerType(Qt::VeryCoarseTimer);
        connect(tmrPlaying, &QTimer::timeout, this, &TfMain::tmrPlayingTimer);
    });
    RunStep([this] { CreatePlayer(); });
    RunStep([this] { CreateSpectrum(); });
    RunStep([this] { setAttribute(Qt::WA_OpaquePaintEvent, false); });  // Qt double-buffers always
    RunStep([this] { PlaylistWasHidden = false; });
    RunStep([this] { BannerPicURL = FSettings.Pages[7]; });
    // Both lists are read on a worker while the window shows; row 0 of the tracks and the
    // station of the hour (the radio clock knows the hour from the first moment) are marked
    // when they are in place, and the first refresh waits for them.
    RunStep([this] { ReadSavedLists(); });
    // The ticker's text comes in from the right edge, so the window's first picture shows none of
    // it: it is laid out once that picture is up, unless a downloaded ads file was shown first.
    RunStep([this] {
        FAds = ReadAdsDocument(ProgramFolder::File(QStringLiteral("ads.xml")));
        AfterFirstPaintLater(this, [this, shown = FAdsShown] {
            if (FAdsShown == shown)
                RunStep([this] { ShowAds(); });
        });
    });
    RunStep([this] { StartRefresh(); });
    RunStep([this] { CheckForUpdate(); });
}

bool TfMain::IsConnectedToInternet() const
{
    return ::IsConnectedToInternet();
}

void TfMain::aeMainIdle()
{
    // tmrUpdate's enabled state is the remembered online state; the session decides what a
    // change means for playback and the status line.
    const bool online = IsConnectedToInternet();
    if (online && !tmrUpdate->isActive())
        tmrUpdate->start();
    else if (!online && tmrUpdate->isActive())
        tmrUpdate->stop();
    FSession->ConnectivityChanged(online);
}

void TfMain::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; the tray icon stays.
    event->ignore();
    hide();
    FSession->WindowClosed();
}

void TfMain::pmiMainCloseClick()
{
    QApplication::exit(0);
}
