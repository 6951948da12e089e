#pragma once
// One playback session: the track list and the station list, the current rows, radio mode with
// its clock and hourly jingle, the refresh's merge decisions, and the retry timers. It owns all
// playback state, decides in one place (OnPlayerEvent) what each of the player's notifications
// means in each state, and tells the window what to show through its signals. It never touches
// a widget, so its tests run without a window and without sound.
//
// UI thread only. Every command may be given in every state; one that makes no sense there is
// ignored. Nothing is assumed after the player's Play returns: the open's outcome arrives as a
// notification (possibly before Play returns, from an older player), and the session's own
// "opening row N" state says what is being opened meanwhile.
#include "IPlayer.h"
#include "TSessionClock.h"
#include "content/SntpClient.h"

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <functional>
#include <memory>

class TPlayList;
class TRadioPlayList;
struct PlayListUpdate;

class TPlaybackSession : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,          // nothing playing or opening
        Opening,       // a row's source was asked for; its outcome has not arrived
        Playing,
        Paused,
        Jingle,        // the hourly jingle opens or plays; the controls are locked
        Skipping,      // a row failed to open; the next one is tried shortly
        Reconnecting,  // a station dropped; the same station is tried again shortly
        Waiting,       // a whole pass over the list failed; the next pass starts later
    };
    enum class List { Tracks, Stations };

    // Timing of the retries (milliseconds).
    static constexpr int SkipDelay = 30;            // between two rows that fail
    static constexpr int FirstPassDelay = 1000;     // after a failed pass, doubling...
    static constexpr int LongestPassDelay = 60000;  // ...up to this
    static constexpr int ReconnectTries = 3;        // a dropped station: after 1, 2 and 4 s
    static constexpr int FirstReconnectDelay = 1000;

    // Starts the radio clock from the system's UTC time at once, so the hour is known from the
    // first moment; the network time corrects it when it answers.
    explicit TPlaybackSession(TSessionClock& clock, QObject* parent = nullptr);
    ~TPlaybackSession() override;

    // The player to drive; not owned. Null: commands that need it do nothing.
    void SetPlayer(IPlayer* player);
    IPlayer* Player() const { return FPlayer; }
    // Asks the time server once; the answer comes back through the callback, unless the query
    // could not start (false). Unset: no query.
    using TimeQuery = std::function<bool(std::function<void(SntpClient::Result, const QDateTime&)>)>;
    void SetTimeQuery(TimeQuery query) { FTimeQuery = std::move(query); }
    // Starts the three downloads of a refresh; false when none started (offline, no site).
    void SetRefreshStarter(std::function<bool()> start) { FStartDownloads = std::move(start); }
    void SetJingleUrl(const QString& url) { FJingleUrl = url; }
    void SetRandom(QRandomGenerator* rng) { FRng = rng; }
    // The connected-state query asked before each play; unset: the last state given to
    // ConnectivityChanged.
    void SetConnectivityCheck(std::function<bool()> check) { FIsOnline = std::move(check); }

    // ---- State ----------------------------------------------------------------------------
    State CurrentState() const { return FState; }
    static const char* StateName(State s);
    const TPlayList& PlayList() const { return *FPlayList; }
    const TRadioPlayList& RadioPlayList() const { return *FRadioPlayList; }
    // Counts the track lists put in place: a merge made against an older list is out of date.
    quint64 PlayListGeneration() const { return FPlayListGeneration; }
    int CurrentTrack() const { return FCurrentTrack; }
    int CurrentStream() const { return FCurrentStream; }
    bool RadioMode() const { return FRadioMode; }
    bool IsRadioAd() const { return FState == State::Jingle; }
    bool UpdateHandMode() const { return FUpdateHandMode; }
    double EndTime() const { return FEndTime; }
    quint8 CurrentUTCHour() const { return FCurrentUTCHour; }
    bool NetworkTimeKnown() const { return FNetworkTimeKnown; }
    bool Online() const { return FOnline; }
    bool Loop() const { return FLoop; }
    bool Random() const { return FRandomOrder; }
    // What the window shows, as last announced by the signals.
    QString StatusLine() const { return FStatus; }
    QString Caption() const { return FCaption; }
    int MarkedRow(List list) const { return list == List::Tracks ? FMarkedTrack : FMarkedStream; }
    bool Locked() const { return FLocked; }
    // The row being opened or played (-1: none) and its list.
    int SourceRow() const { return FSource.row; }
    List SourceList() const { return FSource.list; }
    int ReconnectAttempt() const { return FReconnectTry; }
    int PassDelay() const { return FPassDelay; }

    // ---- Lists ----------------------------------------------------------------------------
    // Read playlist.xml / radio.xml of the program folder; a document that cannot be read
    // throws AppError and leaves the list as it was.
    void FillPlayList();
    void FillRadioPlaylist();
    // Put a list in place as it is (start-up and tests).
    void SetPlayList(std::unique_ptr<TPlayList> list);
    void SetRadioPlayList(std::unique_ptr<TRadioPlayList> list);
    void MarkCurrentTrack(int row);
    void MarkCurrentStream(int row);
    // Makes `row` current and marks it without playing it (a row chosen with the keyboard).
    void SelectRow(List list, int row);

    // ---- Listener's commands --------------------------------------------------------------
    void bPlayClick();       // plays the current row of the list in use
    void bPauseClick();
    void bStopClick();
    void bNextClick();
    void bPreviousClick();
    void PlayRow(List list, int row);  // a double click on a row
    // Plays a file or URL that is in neither list (given on the command line); at its end or
    // failure the session stops.
    void PlaySource(const QString& source);
    void SetLoop(bool on) { FLoop = on; }
    void SetRandomOrder(bool on) { FRandomOrder = on; }
    void SetRadioMode(bool on);        // title-bar item 2
    void WindowClosed();               // the window was hidden by its close button

    // ---- Track and station playback -------------------------------------------------------
    void NextTrack(bool endFlag);
    void NextStream(bool endFlag);
    void PreviousTrack();
    void PreviousStream();
    void ShowAndPlayTrack(int row);
    void ShowAndPlayStream(int row);
    void tmrNextTimer();
    // The one place that decides what a notification of the player means.
    void OnPlayerEvent(IPlayer::Event event);

    // ---- Radio clock ------------------------------------------------------------------------
    void tmrDifTimeTimer();  // one tick: count down, or change the hour
    void AdvanceRadioHour();
    void QueryNetworkTime();
    // Sets the clock from a network (UTC) time; a new hour does what the hour change does,
    // without the jingle.
    void ApplyNetworkTime(const QDateTime& utc);
    void RadioAdEnded();  // the jingle ended or failed to open

    // ---- Connectivity -----------------------------------------------------------------------
    void ConnectivityChanged(bool online);

    // ---- Refresh ------------------------------------------------------------------------------
    void StartRefresh(bool byHand);  // byHand: the refresh button
    // A downloaded track list, merged here against the current one (tests; the window merges on
    // the download's worker and hands in the result).
    void PlayListDownloaded(std::unique_ptr<TPlayList> fresh);
    // A track list read and merged on a worker against the list of generation
    // PlayListGeneration(): swaps it in at once, keeps the current row, the marker and what is
    // being opened or played pointing at the same track, and frees the old list on a pool thread.
    void PlayListMerged(PlayListUpdate update);
    void RadioListDownloaded(std::unique_ptr<TRadioPlayList> fresh);
    void PlayListRefreshEnded();   // the track-list part of the refresh is over (also failed)
    void RadioListRefreshEnded();

signals:
    void StatusLineChanged(const QString& text);  // lbTrack
    void CaptionChanged(const QString& text);     // panel2's notice
    void MarkerMoved(TPlaybackSession::List list, int row, bool scrollIntoView);
    // The view must point at the new list. `sameRows`: the rows are those of the list before, in
    // their order, but for the ones RowsChanged names next; `newAtTop` new rows came in above
    // them (a merge in place: none).
    void ListReplaced(TPlaybackSession::List list, bool sameRows = false, int newAtTop = 0);
    void RowsChanged(TPlaybackSession::List list, const QList<int>& rows);
    void PlaybackStarted();    // the source plays: spectrum, length, position display
    void StreamTitleShown();   // a stream's title arrived: the position display runs
    void PlaybackPaused();     // the position display stops
    void DisplayReset();       // timers, spectrum, position and length back to zero
    void LockChanged(bool locked);
    void StateChanged(TPlaybackSession::State state);
    void RadioModeChanged(bool on);
    void CountdownChanged(const QString& text);  // Label2 in radio mode
    void HourChanged(int hour, bool byNetworkTime);
    void NewTracksFound(int count);  // a refresh not started by hand brought new tracks
    void RefreshEnded();             // a list part of the refresh is over

private:
    struct Source {
        List list = List::Tracks;
        int row = -1;
        QString url;
    };
    struct Timer {
        int id = 0;
    };

    // Opens row `row` of `list`: status line, state, then the player. `reconnect`: the same
    // station again after a drop.
    void Open(List list, int row, bool reconnect = false);
    void OpenJingle();
    void Enter(State s);
    bool IsConnected() const;
    void PlayCurrent();    // bPlayClick without the listener's reset of the retry counters
    void ListenerAction(); // a command of the listener starts the counting of failures anew
    void StopPlayback();   // the player stops, the display resets
    void ShowTitle();
    void ResumePass();
    void Tick();
    void SetStatus(const QString& text);
    void SetCaption(const QString& text);
    void SetLocked(bool locked);
    void ResetPlayerDisplay();
    void StopAll();  // the player and every retry timer
    void CancelRetries();
    void OpenFailed();
    void StationDropped();
    void Reconnect();
    void PassFailed();
    void ShowRowTitle(List list, int row);
    QString RowTitle(List list, int row) const;
    QString RowSource(List list, int row) const;
    int RowCount(List list) const;
    bool IsStale() const;  // the player reports on another source than the one asked for
    void RequestAgainLater();
    bool DropStale(IPlayer::Event event);  // true: the event is about an older source, dropped
    void PlayStationOfTheHour();
    void StartClock();
    void SetClock(double start);
    void HourMoved(bool byNetworkTime);
    void Start(Timer& t, int ms, std::function<void()> fn);
    void Stop(Timer& t);
    QRandomGenerator& Rng();
    // Puts `list` in place of the track list; the view follows. `sameRows`: the rows of the old
    // list are all there, `newAtTop` rows further down (a merge in place: none), and the marker
    // stays on its track.
    void ReplacePlayList(std::unique_ptr<TPlayList> list, bool sameRows, int newAtTop = 0);
    int& CurrentRow(List list) { return list == List::Tracks ? FCurrentTrack : FCurrentStream; }
    // Moves the marker of a list that has rows to `row`.
    void MarkRow(List list, int row, bool scrollIntoView);
    // The row after or before the current one in `list` becomes current, is shown and plays; at
    // the end of a list that does not loop, playback stops.
    void Next(List list, bool endFlag);
    void Previous(List list);

    TSessionClock& FClock;
    IPlayer* FPlayer = nullptr;
    TimeQuery FTimeQuery;
    std::function<bool()> FStartDownloads;
    std::function<bool()> FIsOnline;
    QString FJingleUrl;
    QRandomGenerator* FRng = nullptr;

    std::unique_ptr<TPlayList> FPlayList;
    quint64 FPlayListGeneration = 0;
    std::unique_ptr<TRadioPlayList> FRadioPlayList;
    State FState = State::Idle;
    Source FSource;
    int FCurrentTrack = 0;
    int FCurrentStream = 0;
    bool FRadioMode = false;
    bool FLoop = false;
    bool FRandomOrder = false;
    bool FOnline = true;
    bool FUpdateHandMode = false;
    bool FTracksRefreshing = false;
    bool FRadioRefreshing = false;

    double FStartTime = 0;
    double FEndTime = 0;
    double FDifTime = 0;
    quint8 FCurrentUTCHour = 0;
    bool FNetworkTimeKnown = false;
    bool FTimeQueryRunning = false;
    int FTimeRetryMinutes = 1;

    int FFailedInPass = 0;  // rows that failed to open since the last one that opened
    int FPassDelay = FirstPassDelay;
    int FReconnectTry = 0;  // 0: not reconnecting; else the try in progress or pending
    bool FRerequested = false;
    quint64 FTicket = 0;  // counts the opens asked for

    QString FStatus;
    QString FCaption;
    int FMarkedTrack = -1;
    int FMarkedStream = -1;
    bool FLocked = false;

    Timer tmrDifTime, tmrNext, tmrRetry, tmrTimeRetry, tmrDeferred;
};
