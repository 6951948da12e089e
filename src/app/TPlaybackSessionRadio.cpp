// The session's radio clock, the hourly jingle, the connectivity changes and the refresh's merge
// decisions.
#include "TPlaybackSession.h"

#include "RadioClock.h"
#include "SessionTexts.h"
#include "content/PlayListMerge.h"
#include "content/PlayListRefresh.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"

#include <QPointer>

using namespace SessionTexts;

// ---- Radio mode ------------------------------------------------------------------------------

void TPlaybackSession::SetRadioMode(bool on)
{
    if (on == FRadioMode)
        return;
    ListenerAction();
    FRadioMode = on;
    emit RadioModeChanged(on);
    if (on) {
        FCurrentStream = FCurrentUTCHour;
        PlayStationOfTheHour();
    } else {
        StopPlayback();
    }
}

void TPlaybackSession::PlayStationOfTheHour()
{
    if (FCurrentStream >= 0 && FCurrentStream < RowCount(List::Stations)) {
        ShowAndPlayStream(FCurrentStream);
        return;
    }
    // A schedule shorter than the day: this hour has no station, and that is all.
    StopPlayback();
    SetStatus(NoStation);
}

// ---- Radio clock -----------------------------------------------------------------------------

void TPlaybackSession::StartClock()
{
    // From the system's UTC time until the time server answers, so the hour (and with it the
    // station and the ad of the hour) is right from the first moment, also offline.
    SetClock(RadioClock::ClockFromUtc(FClock.UtcNow()));
    FCurrentStream = FCurrentUTCHour;
    Tick();
}

void TPlaybackSession::SetClock(double start)
{
    FStartTime = start;
    FCurrentUTCHour = RadioClock::HourOf(start);
    FEndTime = RadioClock::NextHour(start);
}

void TPlaybackSession::Tick()
{
    Start(tmrDifTime, 1000, [this] { Tick(); });
    tmrDifTimeTimer();
}

void TPlaybackSession::tmrDifTimeTimer()
{
    FDifTime = FEndTime - FStartTime;
    if (RadioClock::HourRunning(FEndTime, FStartTime)) {
        if (FRadioMode && IsConnected())
            emit CountdownChanged(RadioClock::CountdownText(FDifTime, RadioClock::SystemLongTimeFormat()));
        FStartTime += RadioClock::OneSecond;
        return;
    }
    AdvanceRadioHour();
    FCurrentStream = FCurrentUTCHour;
    QueryNetworkTime();  // its answer comes later and moves the station if the hour differs
    emit HourChanged(FCurrentUTCHour, false);
    if (FRadioMode)
        OpenJingle();
    StartRefresh(false);
}

void TPlaybackSession::AdvanceRadioHour()
{
    FStartTime = FEndTime;
    FCurrentUTCHour = RadioClock::HourOf(FStartTime);
    FEndTime = FStartTime + RadioClock::OneHour;
}

void TPlaybackSession::QueryNetworkTime()
{
    if (!FTimeQuery || FTimeQueryRunning)
        return;
    Stop(tmrTimeRetry);
    FTimeQueryRunning = true;
    QPointer<TPlaybackSession> self(this);
    const bool started = FTimeQuery([self](SntpClient::Result r, const QDateTime& utc) {
        if (!self)
            return;
        self->FTimeQueryRunning = false;
        if (r == SntpClient::Result::Ok) {
            self->FTimeRetryMinutes = 1;
            self->ApplyNetworkTime(utc);
            return;
        }
        // A failed query is tried again later, each time after a longer pause; a server that
        // asks us to go away is left alone for an hour.
        const int minutes = r == SntpClient::Result::Refused ? 60 : self->FTimeRetryMinutes;
        self->FTimeRetryMinutes = qMin(60, self->FTimeRetryMinutes * 2);
        self->Start(self->tmrTimeRetry, minutes * 60 * 1000, [s = self.data()] { s->QueryNetworkTime(); });
    });
    if (!started)
        FTimeQueryRunning = false;
}

void TPlaybackSession::ApplyNetworkTime(const QDateTime& utc)
{
    const quint8 before = FCurrentUTCHour;
    SetClock(RadioClock::ClockFromUtc(utc));
    FNetworkTimeKnown = true;
    // Only a time that moves the hour moves the station: one chosen by hand within the hour stays.
    if (FCurrentUTCHour != before)
        HourMoved(true);
}

// The hour changed without the boundary being crossed on a tick: the station, its marker, the
// ads and the refresh follow as at the hour change, without the jingle.
void TPlaybackSession::HourMoved(bool byNetworkTime)
{
    FCurrentStream = FCurrentUTCHour;
    emit HourChanged(FCurrentUTCHour, byNetworkTime);
    if (FRadioMode && FState != State::Jingle)
        PlayStationOfTheHour();
    StartRefresh(false);
}

void TPlaybackSession::OpenJingle()
{
    if (!FPlayer)
        return;
    CancelRetries();
    FReconnectTry = 0;
    FRerequested = false;
    Enter(State::Jingle);
    SetStatus(Jingle);
    SetLocked(true);
    const quint64 ticket = ++FTicket;
    FPlayer->Play(FJingleUrl);  // no connection check and no marker change
    if (ticket == FTicket && FState == State::Jingle && FPlayer->FileName() == FJingleUrl && !FPlayer->Opening()
        && FPlayer->Status() == PlayerStatus::NothingOpen)
        RadioAdEnded();  // refused without a word: as its failure
}

void TPlaybackSession::RadioAdEnded()
{
    if (FState != State::Jingle)
        return;
    Enter(State::Idle);
    SetLocked(false);
    // The station starts once the player's notification has returned: an older player reports
    // the jingle's failure from inside its own open, where it takes no new source.
    Start(tmrDeferred, 0, [this] {
        if (FRadioMode && FState == State::Idle)
            PlayStationOfTheHour();
    });
}

// ---- Connectivity ----------------------------------------------------------------------------

void TPlaybackSession::ConnectivityChanged(bool online)
{
    if (online && !FNetworkTimeKnown && !FTimeQueryRunning && !tmrTimeRetry.id)
        QueryNetworkTime();
    if (online == FOnline)
        return;
    FOnline = online;
    if (!online) {
        SetStatus(OfflineText);
        if (FState == State::Waiting) {
            Stop(tmrRetry);  // the next pass starts when the connection is back
            return;
        }
        StopPlayback();
        return;
    }
    if (FStatus == OfflineText) {
        SetStatus(OnlineText);
        SetCaption(ChooseTrack);
    }
    if (FState == State::Waiting)
        ResumePass();
}

// ---- Refresh ---------------------------------------------------------------------------------

void TPlaybackSession::StartRefresh(bool byHand)
{
    FUpdateHandMode = byHand;
    if (FTracksRefreshing || !FStartDownloads)
        return;
    if (FStartDownloads())
        FTracksRefreshing = FRadioRefreshing = true;
}

void TPlaybackSession::PlayListRefreshEnded()
{
    FTracksRefreshing = false;
    emit RefreshEnded();
}

void TPlaybackSession::RadioListRefreshEnded()
{
    FRadioRefreshing = false;
    emit RefreshEnded();
}

void TPlaybackSession::PlayListDownloaded(std::unique_ptr<TPlayList> fresh)
{
    PlayListUpdate u;
    auto patched = std::make_unique<TPlayList>(*FPlayList);
    u.Merge = MergePlayList(*patched, *fresh, -1);
    u.List = u.Merge.Kind == PlayListMergeResult::Patched ? std::move(patched) : std::move(fresh);
    PlayListMerged(std::move(u));
}

void TPlaybackSession::PlayListMerged(PlayListUpdate update)
{
    if (!update.List)
        return;
    // A row of the track list being opened or played; in radio mode no track plays.
    const bool trackActive = FSource.list == List::Tracks && FSource.row >= 0
        && (FState == State::Opening || FState == State::Playing || FState == State::Paused);
    const PlayListMergeResult& r = update.Merge;
    switch (r.Kind) {
    case PlayListMergeResult::Patched:
        // The same rows with some entries updated: the view keeps its place and the marker.
        ReplacePlayList(std::move(update.List), true);
        if (!r.ChangedRows.isEmpty())
            emit RowsChanged(List::Tracks, r.ChangedRows);
        // The track that plays starts again from its new source.
        if (trackActive && RowSource(List::Tracks, FSource.row) != FSource.url) {
            Open(List::Tracks, FSource.row);
            return;
        }
        if (trackActive && !FRadioMode && FState != State::Opening && FCurrentTrack < FPlayList->Count())
            ShowRowTitle(List::Tracks, FCurrentTrack);
        return;
    case PlayListMergeResult::Shorter:
        ReplacePlayList(std::move(update.List), false);
        FCurrentTrack = RowAfterShrink(FCurrentTrack, FPlayList->Count());
        if (FSource.list == List::Tracks && FSource.row >= 0)
            FSource.row = FCurrentTrack;
        MarkCurrentTrack(FCurrentTrack);
        return;
    case PlayListMergeResult::NewTracks:
        // Old rows that follow unchanged keep their place on screen, their selection and marker.
        ReplacePlayList(std::move(update.List), r.OldRowsFollow, r.OldRowsFollow ? r.NewCount : 0);
        FCurrentTrack += r.NewCount;
        // The track being opened or played moved down with the others.
        if (FSource.list == List::Tracks && FSource.row >= 0)
            FSource.row += r.NewCount;
        MarkCurrentTrack(FCurrentTrack);
        if (!FUpdateHandMode)
            emit NewTracksFound(r.NewCount);
        return;
    }
}

void TPlaybackSession::RadioListDownloaded(std::unique_ptr<TRadioPlayList> fresh)
{
    const int oldCount = RowCount(List::Stations);
    // Another number of stations is not taken while a full list is in use; an empty one (the
    // local radio.xml was missing or unreadable) takes the download.
    if (oldCount > 0 && fresh->Count() != oldCount)
        return;
    const bool stationActive = FRadioMode && FSource.list == List::Stations
        && (FState == State::Opening || FState == State::Playing || FState == State::Paused);
    SetRadioPlayList(std::move(fresh));
    MarkCurrentStream(FCurrentStream);
    if (FState == State::Jingle)
        return;  // the station of the hour starts from the new list when the jingle has ended
    if (oldCount == 0) {
        if (FRadioMode && FState == State::Idle)
            PlayStationOfTheHour();
        return;
    }
    if (!stationActive)
        return;
    if (RowSource(List::Stations, FSource.row) != FSource.url) {
        Open(List::Stations, FSource.row);  // the station starts again from its new address
        return;
    }
    ShowRowTitle(List::Stations, FSource.row);
}
