// Radio mode as the window shows it: title-bar item 2, the pages, the countdown, the lock
// during the jingle, and the time server the session's clock asks.
#include "Artwork.h"
#include "TListModel.h"
#include "TTitleBar.h"
#include "TfMain.h"
#include "content/SntpClient.h"
#include "platform/ProgramFolder.h"

#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

void TfMain::ConnectRadio()
{
    using S = TPlaybackSession;
    Sntp = new SntpClient(this);
    FSession->SetJingleUrl(JingleUrl());
    FSession->SetTimeQuery([this](std::function<void(SntpClient::Result, const QDateTime&)> done) {
        if (FSettings.TimeServer.trimmed().isEmpty() || Sntp->Busy())
            return false;  // never answered: the clock keeps running from the system's time
        Sntp->Query(FSettings.TimeHost(), FSettings.TimePort(), 5000, std::move(done));
        return true;
    });
    connect(tbMainItems[2], &QToolButton::clicked, this, &TfMain::tbMainItems2Click);
    connect(FSession, &S::RadioModeChanged, this, &TfMain::ShowRadioMode);
    connect(FSession, &S::LockChanged, this, [this](bool locked) { locked ? LockControls() : UnlockControls(); });
    connect(FSession, &S::CountdownChanged, Label2, &QLabel::setText);
    connect(FSession, &S::HourChanged, this, [this](int, bool byNetworkTime) {
        // A time answer that moves the hour brings the new hour's ad at once; at the hour's
        // boundary the refresh that starts brings it.
        if (byNetworkTime)
            ShowAds();
    });
}

QString TfMain::JingleUrl() const
{
    return FSettings.SiteUrl + QStringLiteral("/wp-content/uploads/radio.mp3");
}

void TfMain::tbMainItems2Click()
{
    QToolButton* item = tbMainItems[2];
    // The item stays disabled while radio mode changes, so a second click cannot arrive in the
    // middle of it.
    item->setEnabled(false);
    FSession->SetRadioMode(!FSession->RadioMode());
    item->setEnabled(!FSession->Locked());
    item->setCheckable(true);
    item->setChecked(FSession->RadioMode());
}

// Radio mode switched: the item, the pages and the volume; the session plays or stops.
void TfMain::ShowRadioMode(bool on)
{
    if (on) {
        SetRadioItem(ShowHideImage::RadioOn, QStringLiteral("Выключить радио"));
        nbAdButtons->setCurrentIndex(1);
        nbPlaylists->setCurrentIndex(1);
        HidePlaylistForRadio();
        if (tbVolume->value() > 5)
            tbVolume->setValue(5);
    } else {
        SetRadioItem(ShowHideImage::RadioOff, QStringLiteral("Включить радио"));
        nbAdButtons->setCurrentIndex(0);
        nbPlaylists->setCurrentIndex(0);
        RestorePlaylistAfterRadio();
    }
}

void TfMain::SetRadioItem(int image, const QString& hint)
{
    tbMain->SetItemImage(2, image);  // tinted by the skin
    tbMainItems[2]->setToolTip(hint);
}

void TfMain::LockControls()
{
    for (int i = 1; i < 4; ++i)
        tbMainItems[i]->setEnabled(false);
    pnPlayer->setEnabled(false);
    nbPlaylists->setEnabled(false);
}

void TfMain::UnlockControls()
{
    for (int i = 1; i < 4; ++i)
        tbMainItems[i]->setEnabled(true);
    pnPlayer->setEnabled(true);
    nbPlaylists->setEnabled(true);
}
