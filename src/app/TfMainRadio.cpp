// Radio mode: the schedule clock, the hour boundary and the hourly jingle.
#include "Artwork.h"
#include "RadioClock.h"
#include "TListModel.h"
#include "TTitleBar.h"
#include "TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/SntpClient.h"
#include "content/TRadioPlayList.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {
const QString kNoStation = QStringLiteral("Нет станции для этого часа");
}

void TfMain::ConnectRadio()
{
    UtcNow = [] { return QDateTime::currentDateTimeUtc(); };
    Sntp = new SntpClient(this);
    tmrSntpRetry = new QTimer(this);
    tmrSntpRetry->setSingleShot(true);
    connect(tmrSntpRetry, &QTimer::timeout, this, &TfMain::QueryNetworkTime);
    connect(tbMainItems[2], &QToolButton::clicked, this, &TfMain::tbMainItems2Click);
}

void TfMain::StartRadioClock()
{
    // Until the time server answers, the clock runs from the system's own UTC time, so radio
    // mode works at once and offline; the answer sets it again when it arrives.
    StartTime = RadioClock::ClockFromUtc(UtcNow());
    CurrentUTCHour = RadioClock::HourOf(StartTime);
    EndTime = RadioClock::NextHour(StartTime);
    QueryNetworkTime();
    CurrentStream = CurrentUTCHour;
    tmrDifTimeTimer();
    tmrDifTime->start();
}

void TfMain::tmrDifTimeTimer()
{
    DifTime = EndTime - StartTime;
    if (RadioClock::HourRunning(EndTime, StartTime)) {
        if (RadioMode && IsConnectedToInternet())
            Label2->setText(RadioClock::CountdownText(DifTime, RadioClock::SystemLongTimeFormat()));
        StartTime += RadioClock::OneSecond;
        return;
    }
    AdvanceRadioHour();
    CurrentStream = CurrentUTCHour;
    QueryNetworkTime();  // its answer comes later and moves the station if the hour differs
    if (RadioMode) {
        IsRadioAd = true;
        lbTrack->setText(QStringLiteral("Автопереключение радио"));
        LockControls();
        b->Play(JingleUrl());
    }
    UpdateHandMode = false;
    StartRefresh();
}

void TfMain::AdvanceRadioHour()
{
    StartTime = EndTime;
    CurrentUTCHour = RadioClock::HourOf(StartTime);
    EndTime = StartTime + RadioClock::OneHour;
}

void TfMain::QueryNetworkTime()
{
    tmrSntpRetry->stop();
    if (FSettings.TimeServer.trimmed().isEmpty() || Sntp->Busy())
        return;
    Sntp->Query(FSettings.TimeHost(), FSettings.TimePort(), 5000, [this](SntpClient::Result r, const QDateTime& utc) {
        if (r == SntpClient::Result::Ok) {
            SntpRetryMinutes = 1;
            ApplyNetworkTime(utc);
            return;
        }
        // A failed query is tried again later, each time after a longer pause; a server that
        // asks us to go away is left alone for an hour.
        const int minutes = r == SntpClient::Result::Refused ? 60 : SntpRetryMinutes;
        SntpRetryMinutes = qMin(60, SntpRetryMinutes * 2);
        tmrSntpRetry->start(minutes * 60 * 1000);
    });
}

void TfMain::ApplyNetworkTime(const QDateTime& utc)
{
    const quint8 before = CurrentUTCHour;
    StartTime = RadioClock::ClockFromUtc(utc);
    CurrentUTCHour = RadioClock::HourOf(StartTime);
    EndTime = RadioClock::NextHour(StartTime);
    // Only a network time that moves the hour moves the station: a station chosen by hand
    // within the hour stays.
    if (CurrentUTCHour != before)
        CurrentStream = CurrentUTCHour;
}

QString TfMain::JingleUrl() const
{
    return FSettings.SiteUrl + QStringLiteral("/wp-content/uploads/radio.mp3");
}

void TfMain::tbMainItems2Click()
{
    QToolButton* item = tbMainItems[2];
    if (!RadioMode) {
        RadioMode = true;
        SetRadioItem(7, QStringLiteral("Выключить радио"));
        nbAdButtons->setCurrentIndex(1);
        nbPlaylists->setCurrentIndex(1);
        HidePlaylistForRadio();
        if (tbVolume->value() > 5)
            tbVolume->setValue(5);
        // The item stays disabled while the station opens: the player lets the window handle
        // events during a connect.
        item->setEnabled(false);
        CurrentStream = CurrentUTCHour;
        PlayStationOfTheHour();
        item->setEnabled(true);
    } else {
        RadioMode = false;
        SetRadioItem(6, QStringLiteral("Включить радио"));
        nbAdButtons->setCurrentIndex(0);
        nbPlaylists->setCurrentIndex(0);
        bStopClick();
        RestorePlaylistAfterRadio();
    }
    item->setCheckable(true);
    item->setChecked(!item->isChecked());
}

void TfMain::SetRadioItem(int image, const QString& hint)
{
    if (auto* bar = qobject_cast<TTitleBar*>(tbMain))
        bar->SetItemImage(2, image);  // tinted by the skin
    else
        tbMainItems[2]->setIcon(Artwork::ShowHide(image));
    tbMainItems[2]->setToolTip(hint);
}

void TfMain::PlayStationOfTheHour()
{
    if (CurrentStream >= 0 && CurrentStream < lvRadioPlaylistModel->rowCount()) {
        ShowAndPlayStream(CurrentStream);
        return;
    }
    // A schedule shorter than the day: this hour has no station, and that is all.
    bStopClick();
    lbTrack->setText(kNoStation);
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

void TfMain::RadioAdEnded()
{
    IsRadioAd = false;
    UnlockControls();
    // The player may report the jingle's failure from inside its own open, where it takes no
    // new source; the station is started once that call has returned.
    QTimer::singleShot(0, this, [this] {
        if (RadioMode && !IsRadioAd)
            PlayStationOfTheHour();
    });
}
