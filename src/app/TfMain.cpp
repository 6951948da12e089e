#include "TfMain.h"

#include "ProgramRandom.h"
#include "TListModel.h"
#include "TListView.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/AppError.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "vis/TPanel.h"
#include "windows/Dialogs.h"
#include "windows/TfNews.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QRandomGenerator>
#include <QTimer>
#include <exception>

TfMain* fMain = nullptr;

TfMain::TfMain(InstallSettings settings, QWidget* parent)
    : QWidget(parent)
    , PlayList(std::make_unique<TPlayList>())
    , RadioPlayList(std::make_unique<TRadioPlayList>())
    , FSettings(std::move(settings))
{
    fMain = this;
    TfNews::SetMainWindow(this);  // a click on the popup brings this window forward
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Orvanta"));
    BuildLayout();
    tmrUpdate = new QTimer(this);
    tmrNext = new QTimer(this);
    tmrNext->setSingleShot(true);
    tmrNext->setInterval(30);
    // Stands in for the application's idle notification: a cheap check a few times a second.
    aeMainIdleTimer = new QTimer(this);
    aeMainIdleTimer->setInterval(250);
    connect(aeMainIdleTimer, &QTimer::timeout, this, &TfMain::aeMainIdle);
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
    if (fMain == this) {
        fMain = nullptr;
        TfNews::SetMainWindow(nullptr);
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
    RunStep([this] {
        tmrDifTime = new QTimer(this);
        tmrDifTime->setInterval(1000);
        connect(tmrDifTime, &QTimer::timeout, this, &TfMain::tmrDifTimeTimer);
    });
    RunStep([this] {
        tmrPlaying = new QTimer(this);
        tmrPlaying->setInterval(1000);
        connect(tmrPlaying, &QTimer::timeout, this, &TfMain::tmrPlayingTimer);
    });
    RunStep([this] { CreatePlayer(); });
    RunStep([this] { CreateSpectrum(); });
    RunStep([this] { setAttribute(Qt::WA_OpaquePaintEvent, false); });  // Qt double-buffers always
    RunStep([this] {
        CurrentTrack = 0;
        CurrentStream = 0;
        UpdateHandMode = false;
        RadioMode = false;
        PlaylistWasHidden = false;
        IsRadioAd = false;
    });
    RunStep([this] { BannerPicURL = FSettings.Pages[7]; });
    RunStep([this] { FillPlayList(); });
    RunStep([this] { MarkCurrentTrack(0); });
    RunStep([this] { FillRadioPlaylist(); });
    RunStep([this] { MarkCurrentStream(0); });
    RunStep([this] { ApplyAds(ProgramFolder::File(QStringLiteral("ads.xml"))); });
    RunStep([this] { StartRefresh(); });
    RunStep([this] { CheckForUpdate(); });
}

bool TfMain::IsConnectedToInternet() const
{
    return ::IsConnectedToInternet();
}

void TfMain::aeMainIdle()
{
    if (IsConnectedToInternet()) {
        if (StartTime == 0)
            StartRadioClock();
        if (!tmrUpdate->isActive()) {
            tmrUpdate->start();
            if (lbTrack->text() == QStringLiteral("Отсутствует соединение с Интернетом")) {
                lbTrack->setText(QStringLiteral("Есть соединение с Интернетом"));
                panel2->SetCaption(QStringLiteral("Выберите трек"));
                panel2->repaint();
            }
        }
    } else if (tmrUpdate->isActive()) {
        tmrUpdate->stop();
        lbTrack->setText(QStringLiteral("Отсутствует соединение с Интернетом"));
        bStopClick();
        if (IsRadioAd) {
            // The jingle was stopped with everything else; its lock must not outlive it.
            IsRadioAd = false;
            UnlockControls();
        }
    }
}

void TfMain::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; the tray icon stays.
    event->ignore();
    hide();
    if (!IsRadioAd)
        bStopClick();
}

void TfMain::pmiMainCloseClick()
{
    QApplication::exit(0);
}
