// The session's playback: commands, opening rows, and what the player's notifications mean.
#include "TPlaybackSession.h"

#include "PlaybackLogic.h"
#include "ProgramRandom.h"
#include "SessionTexts.h"
#include "content/PlayListRefresh.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/ProgramFolder.h"

#include <utility>

using namespace SessionTexts;

TPlaybackSession::TPlaybackSession(TSessionClock& clock, QObject* parent)
    : QObject(parent)
    , FClock(clock)
    , FPlayList(std::make_unique<TPlayList>())
    , FRadioPlayList(std::make_unique<TRadioPlayList>())
{
    StartClock();
}

TPlaybackSession::~TPlaybackSession()
{
    for (Timer* t : { &tmrDifTime, &tmrNext, &tmrRetry, &tmrTimeRetry, &tmrDeferred })
        Stop(*t);
    if (FPlayer)
        FPlayer->SetListener({});
}

const char* TPlaybackSession::StateName(State s)
{
    switch (s) {
    case State::Idle: return "idle";
    case State::Opening: return "opening";
    case State::Playing: return "playing";
    case State::Paused: return "paused";
    case State::Jingle: return "jingle";
    case State::Skipping: return "skipping";
    case State::Reconnecting: return "reconnecting";
    case State::Waiting: return "waiting";
    }
    return "?";
}

void TPlaybackSession::SetPlayer(IPlayer* player)
{
    if (FPlayer)
        FPlayer->SetListener({});
    FPlayer = player;
    if (FPlayer)
        FPlayer->SetListener([this](IPlayer::Event e) { OnPlayerEvent(e); });
}

QRandomGenerator& TPlaybackSession::Rng()
{
    return FRng ? *FRng : ProgramRandom();
}

void TPlaybackSession::Start(Timer& t, int ms, std::function<void()> fn)
{
    Stop(t);
    t.id = FClock.After(ms, [&t, fn = std::move(fn)] {
        t.id = 0;
        fn();
    });
}

void TPlaybackSession::Stop(Timer& t)
{
    if (t.id)
        FClock.Cancel(t.id);
    t.id = 0;
}

// ---- What the window shows -------------------------------------------------------------------

void TPlaybackSession::Enter(State s)
{
    if (FState == s)
        return;
    FState = s;
    emit StateChanged(s);
}

void TPlaybackSession::SetStatus(const QString& text)
{
    FStatus = text;
    emit StatusLineChanged(text);
}

void TPlaybackSession::SetCaption(const QString& text)
{
    FCaption = text;
    emit CaptionChanged(text);
}

void TPlaybackSession::SetLocked(bool locked)
{
    if (FLocked == locked)
        return;
    FLocked = locked;
    emit LockChanged(locked);
}

void TPlaybackSession::ResetPlayerDisplay()
{
    emit DisplayReset();
    if (FStatus != OfflineText) {
        SetStatus(OnlineText);
        SetCaption(ChooseTrack);
    } else {
        SetCaption(NoConnectionMark);
    }
}

// ---- Lists -----------------------------------------------------------------------------------

int TPlaybackSession::RowCount(List list) const
{
    return list == List::Tracks ? FPlayList->Count() : FRadioPlayList->Count();
}

QString TPlaybackSession::RowSource(List list, int row) const
{
    if (list == List::Tracks)
        return FPlayList->Column(TPlayList::ttSrc).value(row);
    return FRadioPlayList->Column(TRadioPlayList::ttURL).value(row);
}

QString TPlaybackSession::RowTitle(List list, int row) const
{
    if (list == List::Tracks)
        return FPlayList->Column(TPlayList::ttArtist).value(row) + QStringLiteral(" - ")
            + FPlayList->Column(TPlayList::ttTrack).value(row);
    return FRadioPlayList->Column(TRadioPlayList::ttTitle).value(row) + QStringLiteral(" (")
        + FRadioPlayList->Column(TRadioPlayList::ttGenre).value(row) + QStringLiteral(")");
}

void TPlaybackSession::ShowRowTitle(List list, int row)
{
    SetStatus(RowTitle(list, row));
}

void TPlaybackSession::FillPlayList()
{
    SetPlayList(std::make_unique<TPlayList>(ProgramFolder::File(QStringLiteral("playlist.xml"))));
}

void TPlaybackSession::FillRadioPlaylist()
{
    SetRadioPlayList(std::make_unique<TRadioPlayList>(ProgramFolder::File(QStringLiteral("radio.xml"))));
}

void TPlaybackSession::SetPlayList(std::unique_ptr<TPlayList> list)
{
    ReplacePlayList(std::move(list), false);
}

void TPlaybackSession::ReplacePlayList(std::unique_ptr<TPlayList> list, bool sameRows, int newAtTop)
{
    std::unique_ptr<TPlayList> old = std::exchange(FPlayList, std::move(list));
    ++FPlayListGeneration;
    if (!sameRows)
        FMarkedTrack = -1;
    else if (FMarkedTrack >= 0)
        FMarkedTrack += newAtTop;
    emit ListReplaced(List::Tracks, sameRows, newAtTop);  // the view lets go of the old list here
    // Freeing 100 000 entries takes long enough to be seen on this thread.
    ReleaseInBackground(std::move(old));
}

void TPlaybackSession::SetRadioPlayList(std::unique_ptr<TRadioPlayList> list)
{
    FRadioPlayList = std::move(list);
    FMarkedStream = -1;
    emit ListReplaced(List::Stations);
}

void TPlaybackSession::MarkRow(List list, int row, bool scrollIntoView)
{
    if (RowCount(list) <= 0)
        return;
    (list == List::Tracks ? FMarkedTrack : FMarkedStream) = row;
    emit MarkerMoved(list, row, scrollIntoView);
}

void TPlaybackSession::MarkCurrentTrack(int row)
{
    MarkRow(List::Tracks, row, false);
}

void TPlaybackSession::MarkCurrentStream(int row)
{
    MarkRow(List::Stations, row, false);
}

void TPlaybackSession::SelectRow(List list, int row)
{
    if (row < 0 || row >= RowCount(list))
        return;
    CurrentRow(list) = row;
    MarkRow(list, row, false);
}

// ---- Commands --------------------------------------------------------------------------------

bool TPlaybackSession::IsConnected() const
{
    return FIsOnline ? FIsOnline() : FOnline;
}

void TPlaybackSession::ListenerAction()
{
    FFailedInPass = 0;
    FReconnectTry = 0;
}

void TPlaybackSession::bPlayClick()
{
    if (FState == State::Jingle)
        return;  // the controls are locked while the jingle plays
    ListenerAction();
    PlayCurrent();
}

void TPlaybackSession::PlayCurrent()
{
    if (!IsConnected()) {
        SetStatus(OfflineText);
        return;
    }
    // In radio mode the station list, when it has rows; otherwise the track list.
    List list = List::Tracks;
    if (FRadioMode && RowCount(List::Stations) > 0)
        list = List::Stations;
    const int count = RowCount(list);
    if (count <= 0)
        return;
    int& current = CurrentRow(list);
    // A list that became shorter leaves the current row past its end: the last row plays.
    current = PlaybackLogic::PlayableRow(current, count);
    Open(list, current);
}

void TPlaybackSession::Open(List list, int row, bool reconnect)
{
    if (!FPlayer)
        return;
    Stop(tmrNext);
    Stop(tmrRetry);
    Stop(tmrDeferred);
    FSource = { list, row, RowSource(list, row) };
    CurrentRow(list) = row;
    if (MarkedRow(list) != row)
        MarkRow(list, row, false);
    FRerequested = false;
    if (!reconnect)
        FReconnectTry = 0;
    Enter(State::Opening);
    if (reconnect)
        SetStatus(ReconnectText(FReconnectTry, ReconnectTries));
    else
        ShowRowTitle(list, row);
    const quint64 ticket = ++FTicket;
    const QString url = FSource.url;
    FPlayer->Play(url);
    // Nothing is assumed after Play: only a source the player took and refused without a word
    // (a local file that is missing) leaves the session opening with nothing to wait for.
    if (ticket == FTicket && FState == State::Opening && FPlayer->FileName() == url && !FPlayer->Opening()
        && FPlayer->Status() == PlayerStatus::NothingOpen)
        Enter(State::Idle);
}

void TPlaybackSession::bPauseClick()
{
    if (!FPlayer || (FState != State::Playing && FState != State::Paused))
        return;  // nothing open yet: nothing changes
    FPlayer->Pause();
    if (FPlayer->Status() != PlayerStatus::Paused)
        return;  // resumed: the player's Play notification starts the display again
    Enter(State::Paused);
    emit PlaybackPaused();
    SetCaption(PauseCaption);
}

void TPlaybackSession::bStopClick()
{
    if (FState == State::Jingle)
        return;
    ListenerAction();
    StopPlayback();
}

void TPlaybackSession::StopPlayback()
{
    StopAll();
    if (FState == State::Jingle)
        SetLocked(false);
    Enter(State::Idle);
    ResetPlayerDisplay();
}

void TPlaybackSession::StopAll()
{
    CancelRetries();
    ++FTicket;
    if (FPlayer)
        FPlayer->Stop();
}

void TPlaybackSession::CancelRetries()
{
    Stop(tmrNext);
    Stop(tmrRetry);
    Stop(tmrDeferred);
}

void TPlaybackSession::bNextClick()
{
    if (FState == State::Jingle)
        return;
    ListenerAction();
    FRadioMode ? NextStream(false) : NextTrack(false);
}

void TPlaybackSession::bPreviousClick()
{
    if (FState == State::Jingle)
        return;
    ListenerAction();
    FRadioMode ? PreviousStream() : PreviousTrack();
}

void TPlaybackSession::PlayRow(List list, int row)
{
    if (FState == State::Jingle || row < 0 || row >= RowCount(list))
        return;
    ListenerAction();
    if (list == List::Tracks) {
        FCurrentTrack = row;
        MarkCurrentTrack(row);
    } else {
        FCurrentStream = row;
        MarkCurrentStream(row);
    }
    PlayCurrent();
}

void TPlaybackSession::PlaySource(const QString& source)
{
    if (!FPlayer || FState == State::Jingle || source.isEmpty())
        return;
    ListenerAction();
    CancelRetries();
    FSource = { List::Tracks, -1, source };
    FRerequested = false;
    Enter(State::Opening);
    SetStatus(source.section(QLatin1Char('/'), -1));
    ++FTicket;
    FPlayer->Play(source);
}

void TPlaybackSession::WindowClosed()
{
    // The jingle, and the station after it, play on behind a hidden window.
    if (FState != State::Jingle)
        StopPlayback();
}

void TPlaybackSession::NextTrack(bool endFlag)
{
    Next(List::Tracks, endFlag);
}

void TPlaybackSession::NextStream(bool endFlag)
{
    Next(List::Stations, endFlag);
}

void TPlaybackSession::PreviousTrack()
{
    Previous(List::Tracks);
}

void TPlaybackSession::PreviousStream()
{
    Previous(List::Stations);
}

void TPlaybackSession::ShowAndPlayTrack(int row)
{
    MarkRow(List::Tracks, row, true);
    PlayCurrent();
}

void TPlaybackSession::ShowAndPlayStream(int row)
{
    MarkRow(List::Stations, row, true);
    PlayCurrent();
}

void TPlaybackSession::Next(List list, bool endFlag)
{
    const auto c = PlaybackLogic::NextRow(CurrentRow(list), RowCount(list), FLoop, FRandomOrder, endFlag, Rng());
    if (c.kind == PlaybackLogic::RowChoice::Play) {
        CurrentRow(list) = c.row;
        MarkRow(list, c.row, true);
        PlayCurrent();
    } else if (c.kind == PlaybackLogic::RowChoice::Stop) {
        StopAll();  // the display keeps running on purpose
        Enter(State::Idle);
    }
}

void TPlaybackSession::Previous(List list)
{
    const auto c = PlaybackLogic::PreviousRow(CurrentRow(list), RowCount(list), FLoop, FRandomOrder, Rng());
    if (c.kind == PlaybackLogic::RowChoice::Play) {
        CurrentRow(list) = c.row;
        MarkRow(list, c.row, true);
        PlayCurrent();
    }
}

void TPlaybackSession::tmrNextTimer()
{
    Stop(tmrNext);
    if (FState != State::Skipping)
        return;
    // A failing last row is followed by the first one whatever the loop setting; the listener's
    // setting itself is not touched.
    const List list = FRadioMode && RowCount(List::Stations) > 0 ? List::Stations : List::Tracks;
    int& current = CurrentRow(list);
    const auto c = PlaybackLogic::NextRow(current, RowCount(list), true, FRandomOrder, false, Rng());
    if (c.kind != PlaybackLogic::RowChoice::Play) {
        Enter(State::Idle);
        return;
    }
    current = c.row;
    MarkRow(list, c.row, true);
    PlayCurrent();
}

// ---- The player's notifications --------------------------------------------------------------

bool TPlaybackSession::IsStale() const
{
    const QString wanted = FState == State::Jingle ? FJingleUrl : FSource.url;
    return FPlayer->FileName() != wanted;
}

// A player that finishes an older open after a newer one was asked for (one whose opens run
// inside Play) has dropped the newer request: it is asked for again once, after this event.
void TPlaybackSession::RequestAgainLater()
{
    if (FRerequested)
        return;
    FRerequested = true;
    Start(tmrDeferred, 0, [this] {
        const bool jingle = FState == State::Jingle;
        if ((FState != State::Opening && !jingle) || !FPlayer || FPlayer->Opening())
            return;
        const QString wanted = jingle ? FJingleUrl : FSource.url;
        if (FPlayer->FileName() != wanted || FPlayer->Status() == PlayerStatus::NothingOpen)
            FPlayer->Play(wanted);
    });
}

// An event of an older source than the one wanted is dropped (true). While a source is being
// opened, the start or failure of an older one means the player dropped the newer request.
bool TPlaybackSession::DropStale(IPlayer::Event event)
{
    if (!IsStale())
        return false;
    const bool opening = FState == State::Opening || FState == State::Jingle;
    if (opening && (event == IPlayer::Event::Play || event == IPlayer::Event::StreamError))
        RequestAgainLater();
    return true;
}

void TPlaybackSession::ShowTitle()
{
    if (!FPlayer->Radio())
        return;
    if (FPlayer->Title() == Loading) {
        SetCaption(Loading);
    } else {
        SetCaption(QString());  // the spectrum draws there
        emit StreamTitleShown();
    }
}

void TPlaybackSession::OnPlayerEvent(IPlayer::Event event)
{
    using E = IPlayer::Event;
    if (!FPlayer)
        return;
    switch (FState) {
    case State::Idle:
    case State::Skipping:
    case State::Reconnecting:
    case State::Waiting:
        // Nothing is being opened: a start now is one the listener no longer wants.
        if (event == E::Play)
            FPlayer->Stop();
        return;
    case State::Opening:
    case State::Playing:
    case State::Paused:
    case State::Jingle:
        break;
    }
    // A source, or the jingle, is being opened or played.
    if (DropStale(event))
        return;
    if (event == E::Title) {
        ShowTitle();
        return;
    }
    switch (FState) {
    case State::Opening:
        switch (event) {
        case E::Play:
            FFailedInPass = 0;
            FPassDelay = FirstPassDelay;
            if (FReconnectTry > 0) {
                FReconnectTry = 0;  // back again: as if it had never dropped
                ShowRowTitle(FSource.list, FSource.row);
            }
            Enter(State::Playing);
            emit PlaybackStarted();
            return;
        case E::StreamError: OpenFailed(); return;
        case E::EndPlay: break;  // ended before it started: as an end while playing
        case E::Title: return;
        }
        [[fallthrough]];
    case State::Playing:
    case State::Paused:
        switch (event) {
        case E::Play:
            Enter(State::Playing);
            emit PlaybackStarted();
            return;
        case E::EndPlay:
            if (FSource.row < 0)
                StopPlayback();  // a source outside the lists
            else if (FSource.list == List::Tracks)
                NextTrack(true);
            else
                StationDropped();
            return;
        case E::StreamError:
        case E::Title: return;
        }
        return;
    case State::Jingle:
        switch (event) {
        case E::Play: emit PlaybackStarted(); return;
        case E::EndPlay:
        case E::StreamError: RadioAdEnded(); return;
        case E::Title: return;
        }
        return;
    default:
        return;
    }
}

void TPlaybackSession::OpenFailed()
{
    if (FSource.row < 0) {
        Enter(State::Idle);
        return;
    }
    if (FReconnectTry > 0) {
        if (FReconnectTry < ReconnectTries) {
            ++FReconnectTry;
            Enter(State::Reconnecting);
            SetStatus(ReconnectText(FReconnectTry, ReconnectTries));
            Start(tmrRetry, FirstReconnectDelay << (FReconnectTry - 1), [this] { Reconnect(); });
            return;
        }
        FReconnectTry = 0;
        Enter(State::Skipping);  // the station is gone: on to the next row, as at its end
        NextStream(true);
        if (FState == State::Skipping)
            Enter(State::Idle);
        return;
    }
    ++FFailedInPass;
    if (FFailedInPass >= RowCount(FSource.list)) {
        PassFailed();
        return;
    }
    Enter(State::Skipping);
    Start(tmrNext, SkipDelay, [this] { tmrNextTimer(); });
}

void TPlaybackSession::StationDropped()
{
    FReconnectTry = 1;
    Enter(State::Reconnecting);
    SetStatus(ReconnectText(FReconnectTry, ReconnectTries));
    Start(tmrRetry, FirstReconnectDelay, [this] { Reconnect(); });
}

void TPlaybackSession::Reconnect()
{
    if (FState != State::Reconnecting)
        return;
    if (!IsConnected()) {
        StopPlayback();
        return;
    }
    Open(List::Stations, FSource.row, true);
}

void TPlaybackSession::PassFailed()
{
    Enter(State::Waiting);
    SetStatus(IsConnected() ? WaitingText(FPassDelay / 1000) : OfflineText);
    Start(tmrRetry, FPassDelay, [this] { ResumePass(); });
    FPassDelay = qMin(FPassDelay * 2, LongestPassDelay);
}

void TPlaybackSession::ResumePass()
{
    if (FState != State::Waiting)
        return;
    Stop(tmrRetry);
    FFailedInPass = 0;
    Enter(State::Skipping);
    // In radio mode a new pass starts at the hour's station: after an outage the listener hears
    // this hour's station, not the one after the row where the last pass gave up.
    if (FRadioMode && FCurrentUTCHour < RowCount(List::Stations)) {
        FCurrentStream = FCurrentUTCHour;
        ShowAndPlayStream(FCurrentStream);
        return;
    }
    tmrNextTimer();
}
