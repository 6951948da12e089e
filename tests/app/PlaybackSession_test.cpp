// The playback session without a window and without sound: a fake player that opens network
// sources asynchronously (as the real one does) and a clock driven by hand.
#include "app/SessionTexts.h"
#include "app/TPlaybackSession.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"

#include "support/TestEnv.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Timers that fire only when the test advances the time.
class FakeClock : public TSessionClock {
public:
    // Every time the session reads is this fixed instant plus `now`, so the current hour, and with
    // it the station of the hour, is the same in every run and every case of the table.
    QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-16T09:37:01Z"), Qt::ISODate);
    qint64 now = 0;  // ms since `start`

    QDateTime UtcNow() const override { return start.addMSecs(now); }
    // Timers are keyed by (due time, id), so the map keeps them in firing order and two timers due
    // in the same millisecond fire in the order they were made. Ids start at 1 and never repeat
    // within one clock. A delay of 0 is due at `now`, so it runs on the next Advance, even on
    // Advance(0).
    int After(int ms, std::function<void()> fn) override
    {
        const int id = ++FNext;
        FTimers[{ now + ms, id }] = std::move(fn);
        return id;
    }
    // The map is ordered by time rather than by id, so cancelling searches it linearly. An id that
    // has already fired, or was never given, matches nothing and is ignored.
    void Cancel(int id) override
    {
        for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
            if (it->first.second == id) {
                FTimers.erase(it);
                return;
            }
    }
    // Runs every timer due within the next `ms` milliseconds, in order of time.
    void Advance(qint64 ms)
    {
        // The loop checks the earliest timer again after each callback. A timer that a callback
        // schedules inside the window therefore runs in the same call. Example: with a timer due
        // at 1000 that schedules After(500), Advance(2000) runs both, the second at 1500.
        const qint64 until = now + ms;
        while (!FTimers.empty() && FTimers.begin()->first.first <= until) {
            auto it = FTimers.begin();
            // `now` moves to the timer's own due time before the callback runs, so any After made
            // inside the callback counts from that moment and not from the start of the Advance.
            now = it->first.first;
            // The function is moved out and its entry erased before the call. The callback may
            // then Cancel or add timers without touching an iterator that has gone stale.
            auto fn = std::move(it->second);
            FTimers.erase(it);
            fn();
        }
        // The clock lands on the end of the window even when nothing was due, so consecutive
        // Advance calls add up exactly.
        now = until;
    }

private:
    std::map<std::pair<qint64, int>, std::function<void()>> FTimers;
    int FNext = 0;
};

// A player by the session's contract: network opens end when the test says so (or after
// `connectMs` of the fake clock), local sources open at once.
class FakePlayer : public IPlayer {
public:
    explicit FakePlayer(FakeClock& clock)
        : FClock(clock)
    {
    }
    std::set<QString> failing;  // sources that cannot be opened
    int connectMs = -1;         // >= 0: opens end by themselves after this long
    QStringList plays;          // every Play asked for
    QString file, title;
    // The state the session reads through Status(): -1 nothing open, 1 playing, 2 paused. Pause
    // toggles between 1 and 2, and every new open first sets it to -1.
    int status = -1;
    bool opening = false, radio = false;

    void SetListener(Listener l) override { FListener = std::move(l); }
    // Each Play is recorded first. Asking again for the source already open resumes it without a
    // new open. Any other name takes a new ticket, so the connect timer of an earlier open finds
    // its ticket stale and does nothing. Local names succeed or fail before Play returns, so the
    // session gets those events while it is still inside its own call. Names starting with http
    // only begin opening and wait for Finish or `connectMs`.
    void Play(const QString& name) override
    {
        plays << name;
        // The check needs an opened source (status >= 0): a name still opening, or one that
        // failed, goes through a full open again.
        if (!name.isEmpty() && name == file && status >= 0) {  // restart or resume
            status = 1;
            Raise(Event::Play);
            return;
        }
        ++FTicket;
        file = name;
        status = -1;
        radio = name.startsWith(QLatin1String("http"));
        if (!radio) {
            // Failure comes as StreamError, success as Title then Play, both raised before Play
            // returns.
            failing.count(name) ? Raise(Event::StreamError) : Started();
            return;
        }
        opening = true;
        // While a network source opens, the title is the loading text, announced at once as a
        // Title event.
        title = SessionTexts::Loading;
        Raise(Event::Title);
        if (connectMs >= 0)
            FClock.After(connectMs, [this, t = FTicket] {
                if (t == FTicket)
                    Finish();
            });
    }
    // While a source opens, Pause abandons the open: neither a later Finish nor the connect timer
    // completes it, and the status stays as it was. With nothing open (status -1) Pause does
    // nothing.
    void Pause() override
    {
        if (opening) {
            Supersede();
            return;
        }
        if (status == 1)
            status = 2;
        else if (status == 2) {
            status = 1;
            Raise(Event::Play);
        }
    }
    // Stop also cancels a pending open, so a Finish after a Stop is a no-op. File and title are
    // left as they were.
    void Stop() override
    {
        Supersede();
        status = -1;
        radio = false;
    }
    int Status() const override { return status; }
    bool Opening() const override { return opening; }
    bool Radio() const override { return radio; }
    QString Title() const override { return title; }
    QString FileName() const override { return file; }

    // SetUp calls this between the cases of a table. Dropping the listener keeps events from
    // reaching a session that has already been destroyed.
    void Reset()
    {
        failing.clear();
        connectMs = -1;
        plays.clear();
        file.clear();
        title.clear();
        status = -1;
        opening = radio = false;
        FListener = nullptr;
    }
    // The pending open ends (newest request only).
    void Finish()
    {
        if (!opening)
            return;
        opening = false;
        if (failing.count(file)) {
            Raise(Event::StreamError);
            return;
        }
        Started();
    }
    // The source ends (a track's end, a station's drop).
    void End()
    {
        if (status < 0)
            return;
        status = -1;
        radio = false;
        Raise(Event::EndPlay);
    }

private:
    // Title comes before Play, the same order a network open uses. The title names the file, which
    // lets a test tell which source actually started.
    void Started()
    {
        title = QStringLiteral("Now: ") + file;
        status = 1;
        Raise(Event::Title);
        Raise(Event::Play);
    }
    // Moving the ticket makes any connect timer still pending for the abandoned open do nothing
    // when it fires.
    void Supersede()
    {
        opening = false;
        ++FTicket;
    }
    void Raise(Event e)
    {
        if (FListener)
            FListener(e);
    }
    FakeClock& FClock;
    Listener FListener;
    quint64 FTicket = 0;
};

QByteArray TracksXml(int n, const QString& prefix = QStringLiteral("http://t/"))
{
    QByteArray x = "<playlist>";
    for (int i = 0; i < n; ++i)
        x += QStringLiteral("<item><song src=\"%1%2\" track=\"Track %2\"/><info artist=\"Artist %2\" album=\"A\"/></item>")
                 .arg(prefix)
                 .arg(i)
                 .toUtf8();
    return x + "</playlist>";
}

QByteArray StationsXml(int n, const QMap<int, QString>& urls = {})
{
    QByteArray x = "<radio>";
    for (int i = 0; i < n; ++i)
        x += QStringLiteral("<track url=\"%1\" title=\"Station %2\" genre=\"Jazz\" hour=\"%2\"/>")
                 .arg(urls.value(i, QStringLiteral("http://s/%1").arg(i)))
                 .arg(i)
                 .toUtf8();
    return x + "</radio>";
}

std::unique_ptr<TPlayList> Tracks(int n, const QString& prefix = QStringLiteral("http://t/"))
{
    auto l = std::make_unique<TPlayList>();
    l->LoadXmlData(TracksXml(n, prefix));
    return l;
}

std::unique_ptr<TRadioPlayList> Stations(int n, const QMap<int, QString>& urls = {})
{
    auto l = std::make_unique<TRadioPlayList>();
    l->LoadXmlData(StationsXml(n, urls));
    return l;
}

// The session gets this address through SetJingleUrl. The step fail:jingle puts it into the
// player's failing set.
const QString kJingle = QStringLiteral("http://site/wp-content/uploads/radio.mp3");

struct Session : ::testing::Test {
    FakeClock clock;
    FakePlayer player { clock };
    // A fixed seed makes the random row choices the same in every run; SetUp seeds it again for
    // each case.
    QRandomGenerator rng { 7 };
    std::unique_ptr<TPlaybackSession> s;
    // Counts the calls of the refresh starter. The starter always reports success.
    int refreshes = 0;
    // Each NewTracksFound signal appends its count, in the order the signals came.
    QList<int> announced;
    // The connectivity check reads this field, and the offline and online steps set it before they
    // tell the session.
    bool online = true;

    void SetUp() override
    {
        // Also between the cases of a table: everything starts afresh.
        s.reset();
        clock = FakeClock();
        player.Reset();
        refreshes = 0;
        announced.clear();
        online = true;
        // Reseeding makes each case of the table draw the same random sequence as a fresh run
        // would.
        rng.seed(7);
        s = std::make_unique<TPlaybackSession>(clock);
        s->SetPlayer(&player);
        s->SetJingleUrl(kJingle);
        s->SetRandom(&rng);
        s->SetConnectivityCheck([this] { return online; });
        s->SetRefreshStarter([this] {
            ++refreshes;
            return true;
        });
        QObject::connect(s.get(), &TPlaybackSession::NewTracksFound, [this](int n) { announced << n; });
        // Three tracks and 24 stations, one for each hour of the radio clock.
        s->SetPlayList(Tracks(3));
        s->SetRadioPlayList(Stations(24));
        // Marks track row 0 and the station the session already picked for the current hour. The
        // marked rows then start equal to the current rows.
        s->MarkCurrentTrack(0);
        s->MarkCurrentStream(s->CurrentStream());
    }

    // Runs one step of a case; see the table below for the words.
    void Step(const QString& step)
    {
        const QString a = step.section(':', 0, 0);
        const QString arg = step.section(':', 1);
        const int n = arg.toInt();
        if (a == "play") s->bPlayClick();
        else if (a == "stop") s->bStopClick();
        else if (a == "pause") s->bPauseClick();
        else if (a == "next") s->bNextClick();
        else if (a == "prev") s->bPreviousClick();
        else if (a == "dbl") s->PlayRow(s->RadioMode() ? TPlaybackSession::List::Stations : TPlaybackSession::List::Tracks, n);
        else if (a == "loop") s->SetLoop(true);
        else if (a == "radio") s->SetRadioMode(true);
        else if (a == "tracks") s->SetRadioMode(false);
        else if (a == "finish") player.Finish();
        else if (a == "end") player.End();
        else if (a == "fail") player.failing.insert(arg == "jingle" ? kJingle : arg);
        else if (a == "wait") clock.Advance(n);
        else if (a == "hour") {  // ticks up to the next hour
            // Sets the radio clock to second 59:59 of its current hour. The two seconds that
            // follow carry it over into the next hour during the Advance.
            s->ApplyNetworkTime(RadioTimeUtc(s->CurrentUTCHour(), 59, 59));
            clock.Advance(2000);
        } else if (a == "time") s->ApplyNetworkTime(RadioTimeUtc(n, 10, 0));  // a time answer
        else if (a == "offline" || a == "online") {
            // The flag is set before the session is told, so the session's own check already
            // returns the new answer when it reacts.
            online = a == "online";
            s->ConnectivityChanged(online);
        } else if (a == "close") s->WindowClosed();
        else if (a == "newtracks") s->PlayListDownloaded(Tracks(3 + n));
        else if (a == "sametracks") s->PlayListDownloaded(Tracks(3));
        else if (a == "tracksrc") s->PlayListDownloaded(Tracks(3, QStringLiteral("http://new/")));
        else if (a == "shortertracks") s->PlayListDownloaded(Tracks(n));
        else if (a == "samestations") s->RadioListDownloaded(Stations(24));
        else if (a == "newurl") s->RadioListDownloaded(Stations(24, { { n, QStringLiteral("http://moved/%1").arg(n) } }));
        else if (a == "otherstations") s->RadioListDownloaded(Stations(n));
        else if (a == "nostations") s->SetRadioPlayList(std::make_unique<TRadioPlayList>());
        else ADD_FAILURE() << "unknown step " << step.toStdString();
    }
    // The UTC time at which the radio clock reads h:m:s today.
    QDateTime RadioTimeUtc(int h, int m, int sec) const
    {
        // The radio clock runs five hours ahead of UTC, so (h + 24 - 5) % 24 gives the UTC hour: h
        // = 14 gives 9 and h = 2 gives 21. A radio time of 16:10:00 becomes 11:10:00 UTC. The date
        // is always today's UTC date.
        return QDateTime(clock.UtcNow().date(), QTime(0, 0), Qt::UTC).addSecs(((h + 24 - 5) % 24) * 3600 + m * 60 + sec);
    }
    void Run(const QString& steps)
    {
        // Steps are separated by spaces and run in order, and repeated spaces are skipped.
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts))
            Step(step);
    }
    // Reads the current row of the list that the mode uses, the station list in radio mode and the
    // track list otherwise.
    int Row() const { return s->RadioMode() ? s->CurrentStream() : s->CurrentTrack(); }
    int Marker() const
    {
        return s->MarkedRow(s->RadioMode() ? TPlaybackSession::List::Stations : TPlaybackSession::List::Tracks);
    }
};

const QString kOnline = SessionTexts::OnlineText;
const QString kOffline = SessionTexts::OfflineText;
const QString kJingleText = SessionTexts::Jingle;

struct Case {
    const char* steps;  // the state is reached by the steps before the last, the last is the event
    const char* state;
    int row;       // current row of the list in use
    int marker;    // marked row of the list in use
    QString status;
    QString playing = {};  // the source the player has (empty: not checked)
};

// States x events. The radio clock starts at 14:37:01 (09:37:01 UTC), so radio mode plays row 14.
const Case kCases[] = {
    // Track mode: idle, opening, playing, paused.
    { "play", "opening", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    { "play finish", "playing", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    { "play stop", "idle", 0, 0, kOnline },
    { "play stop finish", "idle", 0, 0, kOnline },
    { "play next", "opening", 1, 1, "Artist 1 - Track 1", "http://t/1" },
    { "play prev", "opening", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    { "play dbl:2", "opening", 2, 2, "Artist 2 - Track 2", "http://t/2" },
    { "play dbl:2 finish", "playing", 2, 2, "Artist 2 - Track 2", "http://t/2" },
    { "play pause", "opening", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    { "play finish end", "opening", 1, 1, "Artist 1 - Track 1", "http://t/1" },
    { "dbl:2 finish end", "idle", 2, 2, "Artist 2 - Track 2" },
    { "loop dbl:2 finish end", "opening", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    { "play finish pause", "paused", 0, 0, "Artist 0 - Track 0" },
    { "play finish pause pause", "playing", 0, 0, "Artist 0 - Track 0" },
    { "play finish pause stop", "idle", 0, 0, kOnline },
    { "play finish next", "opening", 1, 1, "Artist 1 - Track 1", "http://t/1" },
    { "play finish close", "idle", 0, 0, kOnline },
    { "play close", "idle", 0, 0, kOnline },
    { "play finish offline", "idle", 0, 0, kOffline },
    { "offline play", "idle", 0, 0, kOffline },
    { "play finish offline online", "idle", 0, 0, kOnline },
    { "play finish hour", "playing", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    // A failing row is skipped 30 ms later; a whole pass that fails waits.
    { "fail:http://t/1 dbl:1 finish", "skipping", 1, 1, "Artist 1 - Track 1" },
    { "fail:http://t/1 dbl:1 finish wait:30", "opening", 2, 2, "Artist 2 - Track 2", "http://t/2" },
    { "fail:http://t/2 dbl:2 finish wait:30", "opening", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    { "fail:http://t/0 fail:http://t/1 fail:http://t/2 play finish wait:30 finish wait:30 finish", "waiting", 2, 2,
      SessionTexts::WaitingText(1) },
    { "fail:http://t/0 fail:http://t/1 fail:http://t/2 play finish wait:30 finish wait:30 finish wait:1000", "opening",
      0, 0, "Artist 0 - Track 0" },
    { "fail:http://t/0 fail:http://t/1 fail:http://t/2 play finish wait:30 finish wait:30 finish offline", "waiting", 2,
      2, kOffline },
    { "fail:http://t/0 fail:http://t/1 fail:http://t/2 play finish wait:30 finish wait:30 finish offline online",
      "opening", 0, 0, "Artist 0 - Track 0" },
    { "fail:http://t/0 fail:http://t/1 fail:http://t/2 play finish wait:30 finish wait:30 finish dbl:1", "opening", 1,
      1, "Artist 1 - Track 1" },
    // Refresh of the track list while a track opens or plays.
    { "play finish newtracks:2", "playing", 2, 2, "Artist 0 - Track 0", "http://t/0" },
    { "play newtracks:2", "opening", 2, 2, "Artist 0 - Track 0", "http://t/0" },
    { "play finish sametracks", "playing", 0, 0, "Artist 0 - Track 0", "http://t/0" },
    { "play finish tracksrc", "opening", 0, 0, "Artist 0 - Track 0", "http://new/0" },
    { "dbl:2 finish shortertracks:2", "playing", 1, 1, "Artist 2 - Track 2", "http://t/2" },
    // Radio mode.
    { "radio", "opening", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish next", "opening", 15, 15, "Station 15 (Jazz)", "http://s/15" },
    { "radio finish tracks", "idle", 0, 0, kOnline },
    { "radio finish end", "reconnecting", 14, 14, SessionTexts::ReconnectText(1, 3) },
    { "radio finish end wait:1000", "opening", 14, 14, SessionTexts::ReconnectText(1, 3), "http://s/14" },
    { "radio finish end wait:1000 finish", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish end wait:1000 finish end wait:1000 finish", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish fail:http://s/14 end wait:1000 finish", "reconnecting", 14, 14, SessionTexts::ReconnectText(2, 3) },
    { "radio finish fail:http://s/14 end wait:1000 finish wait:2000 finish wait:4000 finish", "opening", 15, 15,
      "Station 15 (Jazz)", "http://s/15" },
    { "radio finish end hour", "jingle", 15, 14, kJingleText, kJingle },
    { "radio finish hour", "jingle", 15, 14, kJingleText, kJingle },
    { "radio finish hour finish", "jingle", 15, 14, kJingleText, kJingle },
    { "radio finish hour finish end", "idle", 15, 14, kJingleText },
    { "radio finish hour finish end wait:0", "opening", 15, 15, "Station 15 (Jazz)", "http://s/15" },
    { "fail:jingle radio finish hour finish wait:0", "opening", 15, 15, "Station 15 (Jazz)", "http://s/15" },
    { "radio finish hour next", "jingle", 15, 14, kJingleText, kJingle },
    { "radio finish hour stop", "jingle", 15, 14, kJingleText, kJingle },
    { "radio finish hour play", "jingle", 15, 14, kJingleText, kJingle },
    { "radio finish hour close", "jingle", 15, 14, kJingleText, kJingle },
    { "radio finish hour offline", "idle", 15, 14, kOffline },
    { "radio finish hour samestations", "jingle", 15, 15, kJingleText, kJingle },
    { "radio finish hour newurl:15 finish end wait:0", "opening", 15, 15, "Station 15 (Jazz)", "http://moved/15" },
    { "radio hour", "jingle", 15, 14, kJingleText, kJingle },
    { "radio hour finish end wait:0", "opening", 15, 15, "Station 15 (Jazz)", "http://s/15" },
    { "radio finish time:16", "opening", 16, 16, "Station 16 (Jazz)", "http://s/16" },
    { "radio finish hour time:16", "jingle", 16, 14, kJingleText, kJingle },
    { "radio finish time:14", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish samestations", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish newurl:14", "opening", 14, 14, "Station 14 (Jazz)", "http://moved/14" },
    { "radio finish newurl:3", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish otherstations:20", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio newurl:14", "opening", 14, 14, "Station 14 (Jazz)", "http://moved/14" },
    { "radio finish offline", "idle", 14, 14, kOffline },
    { "nostations radio", "idle", 14, -1, SessionTexts::NoStation },
    { "nostations radio otherstations:24", "opening", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish newtracks:2", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
    { "radio finish tracksrc", "playing", 14, 14, "Station 14 (Jazz)", "http://s/14" },
};

}  // namespace

// SetUp runs again for every row, besides gtest's own call before the body, so each case starts
// from a fresh session, clock and player.
TEST_F(Session, StatesTimesEvents)
{
    for (const Case& c : kCases) {
        SetUp();
        SCOPED_TRACE(c.steps);
        Run(QString::fromLatin1(c.steps));
        // Beyond state, row, marker and status line, the source is compared only where the case
        // names one.
        EXPECT_STREQ(TPlaybackSession::StateName(s->CurrentState()), c.state);
        EXPECT_EQ(Row(), c.row);
        EXPECT_EQ(Marker(), c.marker);
        EXPECT_EQ(s->StatusLine(), c.status);
        if (!c.playing.isEmpty()) {
            EXPECT_EQ(player.file, c.playing);
        }
        // The controls are locked exactly while the jingle plays.
        EXPECT_EQ(s->Locked(), s->CurrentState() == TPlaybackSession::State::Jingle);
    }
}

TEST_F(Session, HourIsKnownFromTheFirstMoment)
{
    // Without any network time, the hour comes from the session clock alone. Hour 14 of the radio
    // clock picks station row 14.
    EXPECT_EQ(s->CurrentUTCHour(), 14);
    EXPECT_EQ(s->CurrentStream(), 14);
    EXPECT_FALSE(s->NetworkTimeKnown());
    s->SetRadioMode(true);
    EXPECT_EQ(player.file, "http://s/14");
}

TEST_F(Session, HourChangeStartsARefreshInBothModesAndTheTimeAnswerDoesToo)
{
    Run("play finish hour");
    // One hour change starts exactly one refresh, and it does so in track mode too.
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(s->UpdateHandMode());
    // Both refreshes are ended here. A StartRefresh made while one still runs starts nothing (see
    // the next test), so without these the time answer could not start the second refresh.
    s->PlayListRefreshEnded();
    s->RadioListRefreshEnded();
    // A time answer that moves the radio clock to hour 20 also starts a refresh, and moves the
    // current station to row 20.
    Run("time:20");
    EXPECT_EQ(s->CurrentStream(), 20);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(player.file, "http://t/0");  // track mode: the track plays on
}

TEST_F(Session, RefreshButtonWhileARefreshRunsOnlyKeepsNewTracksQuiet)
{
    // The first call starts a refresh. The second, made while it runs, only switches the refresh
    // to hand mode; the starter is called once.
    s->StartRefresh(false);
    s->StartRefresh(true);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(s->UpdateHandMode());
    // Three tracks become five. Hand mode keeps the two new ones from being announced.
    Run("newtracks:2");
    EXPECT_TRUE(announced.isEmpty());
    s->PlayListRefreshEnded();
    s->StartRefresh(false);
    // The list now has five tracks and the download brings six. This refresh did not come from the
    // button, so one new track is announced.
    Run("newtracks:3");
    EXPECT_EQ(announced, QList<int>({ 1 }));
}

TEST_F(Session, SkipsNeverTouchTheListenersLoopSetting)
{
    // Row 2 is the last and fails, so the skip goes on to row 0 through a loop that lasts only for
    // the skip. The listener's own loop setting stays off.
    Run("fail:http://t/2 dbl:2 finish wait:30");
    EXPECT_FALSE(s->Loop());
    EXPECT_EQ(player.file, "http://t/0");
}

// With every source failing, the passes come 1, 2, 4 ... s apart, up to a minute.
TEST_F(Session, FailedPassesBackOff)
{
    // With opens ending after 5 ms, each pass takes about 75 ms: three 5 ms opens that fail, with
    // a 30 ms skip after each of the first two. Only then does the wait between passes begin.
    player.connectMs = 5;
    for (int i = 0; i < 3; ++i)
        player.failing.insert(QStringLiteral("http://t/%1").arg(i));
    s->bPlayClick();
    QList<qint64> passStarts;
    int last = 0;
    for (qint64 t = 0; t < 200000; t += 5) {
        clock.Advance(5);
        // Every pass plays the three rows once, so plays number 1, 4, 7 and so on are the first
        // play of a pass.
        if (player.plays.size() != last && player.plays.size() % 3 == 1)
            passStarts << clock.now;
        last = int(player.plays.size());
    }
    // The first six waits add up to 63 s (1 + 2 + 4 + 8 + 16 + 32), so 200 s of clock leaves room
    // for at least seven pass starts.
    ASSERT_GE(passStarts.size(), 7);
    for (int i = 1; i < passStarts.size(); ++i) {
        const qint64 gap = passStarts[i] - passStarts[i - 1];
        // The wait doubles after each pass and is capped at one minute: the gap before pass 7
        // would be 64 s and is held at 60 s. The 200 ms margin covers the pass's own ~75 ms and
        // the 5 ms steps of the clock.
        const qint64 wait = qMin<qint64>(1000LL << (i - 1), 60000);
        EXPECT_GE(gap, wait) << i;
        EXPECT_LE(gap, wait + 200) << i;
    }
    // Over the first 30 s: a handful of connects, where the plain skip loop made about 850.
    int within30 = 0;
    for (qint64 t : passStarts)
        within30 += t < 30000;
    // Passes start at about 0, 1.1, 3.2, 7.2 and 15.3 s, so five passes, 15 connects, fall within
    // the first 30 s. The bound allows six.
    EXPECT_LE(within30 * 3, 18);
    EXPECT_EQ(s->CurrentState(), TPlaybackSession::State::Waiting);
    // A source that opens again ends the back-off: the next failure waits 1 s again.
    player.failing.clear();
    s->bPlayClick();
    // The opens end 5 ms after the click, so 10 ms is enough for the source to be playing.
    clock.Advance(10);
    EXPECT_EQ(s->CurrentState(), TPlaybackSession::State::Playing);
    EXPECT_EQ(s->PassDelay(), TPlaybackSession::FirstPassDelay);
}

// The site goes down while a station plays: three reconnects, a pass over the other stations,
// the wait. The next pass starts at the hour's station, not at the row after the pass's last.
TEST_F(Session, PassAfterAnOutageInRadioModeStartsAtTheHoursStation)
{
    // Station 14 is the hour's station. Every station fails from here on, so the End below leads
    // to the reconnects.
    Run("radio finish");
    for (int i = 0; i < 24; ++i)
        player.failing.insert(QStringLiteral("http://s/%1").arg(i));
    // Three reconnects of the same station, 1, 2 and 4 s apart, all failing. After them the pass
    // over the other stations begins.
    Run("end wait:1000 finish wait:2000 finish wait:4000 finish");
    // Each skip comes 30 ms after a failure. The 24 tries bound the loop, so a session that never
    // reaches Waiting makes the assertion fail instead of hanging.
    for (int i = 0; i < 24 && s->CurrentState() != TPlaybackSession::State::Waiting; ++i)
        Run("wait:30 finish");
    ASSERT_EQ(s->CurrentState(), TPlaybackSession::State::Waiting);
    player.failing.clear();
    // One second is the first wait between passes, so the next pass starts here.
    Run("wait:1000");
    EXPECT_EQ(player.file, QStringLiteral("http://s/14"));
    EXPECT_EQ(s->CurrentStream(), 14);
    EXPECT_EQ(s->MarkedRow(TPlaybackSession::List::Stations), 14);
    Run("finish");
    EXPECT_EQ(s->CurrentState(), TPlaybackSession::State::Playing);
}

// An older player finishes an open inside Play and drops a newer request made meanwhile; the
// session asks again, so what plays is what the listener chose last.
TEST_F(Session, StaleStartOfAnOlderOpenIsReplacedByTheNewestRequest)
{
    s->bPlayClick();  // row 0 opens...
    // ...and the player, busy, does not take row 1: it keeps opening row 0.
    s->bNextClick();
    // The player really received row 1. These two lines set it back to opening row 0, as a busy
    // player that had not yet taken the newer request would.
    player.file = "http://t/0";
    player.opening = true;
    player.Finish();  // row 0 starts: stale
    EXPECT_EQ(s->CurrentState(), TPlaybackSession::State::Opening);
    clock.Advance(0);
    EXPECT_EQ(player.file, "http://t/1");
    player.Finish();
    EXPECT_EQ(s->CurrentState(), TPlaybackSession::State::Playing);
    EXPECT_EQ(s->StatusLine(), "Artist 1 - Track 1");
}

TEST_F(Session, CountdownInRadioModeTruncates)
{
    QStringList shown;
    QObject::connect(s.get(), &TPlaybackSession::CountdownChanged, [&](const QString& t) { shown << t; });
    s->SetRadioMode(true);
    // At 14:00:00.4 on the radio clock, 59:59.6 remain to the hour. Dropping the fraction shows
    // 59:59, and rounding up would show the full hour.
    s->ApplyNetworkTime(RadioTimeUtc(14, 0, 0).addMSecs(400));  // 59:59.6 left
    clock.Advance(1000);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains("59:59")) << shown.last().toStdString();
    EXPECT_FALSE(shown.last().startsWith("1:00")) << shown.last().toStdString();
}
