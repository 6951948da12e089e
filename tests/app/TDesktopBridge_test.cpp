// What the desktop is told about what plays: the tooltip text, the media-player state and the
// notifications, the last against a recording notification server on a private session bus.
#include "app/NowPlaying.h"
#include "app/TDesktopBridge.h"

#include "support/NotifyRecorder.h"
#include "support/Require.h"
#include "support/SessionBus.h"
#include "support/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Builds a playing track with fixed artist and album, a 200.5 s length and 70 % volume. Status 1
// is the playing case here, 2 paused and -1 still opening.
NowPlaying Track(int row, const QString& name, int status = 1)
{
    NowPlaying n;
    n.What = NowPlaying::Kind::Track;
    n.Row = row;
    n.Track = name;
    n.Artist = QStringLiteral("Артист");
    n.Album = QStringLiteral("Альбом");
    // The URL is derived from the row, so each row gets its own source.
    n.Url = QStringLiteral("http://127.0.0.1/%1.mp3").arg(row);
    n.PlayerStatus = status;
    n.LengthSec = 200.5;
    n.VolumePercent = 70;
    n.HasRows = true;
    return n;
}

// A station carries a genre and an optional current song but no length, as a live stream has none.
NowPlaying Station(int row, const QString& song, int status = 1)
{
    NowPlaying n;
    n.What = NowPlaying::Kind::Station;
    n.Row = row;
    n.Station = QStringLiteral("Радио %1").arg(row);
    n.Genre = QStringLiteral("Джаз");
    n.Song = song;
    n.Url = QStringLiteral("http://127.0.0.1/radio%1").arg(row);
    n.PlayerStatus = status;
    n.VolumePercent = 50;
    n.HasRows = true;
    return n;
}

TEST(NowPlaying, StreamSongFromThePlayersTitle)
{
    // StreamSong is given the stream URL so that a title equal to it is read as no song at all.
    const QString url = QStringLiteral("http://127.0.0.1/radio3");
    struct Case {
        QString title, song;
    };
    // A loading notice, the bare source and a lone control character give no song. The direction
    // mark is dropped, and CR LF collapses into a single space. 300 characters are cut to 199 plus
    // an ellipsis, 200 in all.
    const Case cases[] = {
        {QStringLiteral("Loading ..."), ""},
        {url, ""},  // the stream sends no title: the player shows the source
        {QStringLiteral("Artist - Song"), QStringLiteral("Artist - Song")},
        {QStringLiteral("\u202Eevil\r\nline"), QStringLiteral("evil line")},
        {QStringLiteral("\x01"), ""},
        {QString(300, u'a'), QString(199, u'a') + QStringLiteral("…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StreamSong(c.title, url), c.song) << c.title.toStdString();
}

TEST(NowPlaying, TextOfTheTooltips)
{
    // A station and its song are joined by an em dash; a track puts artist and title round a
    // hyphen. Without a song only the station shows, and an empty state gives empty text.
    EXPECT_EQ(NowPlayingText(Station(3, QStringLiteral("Песня"))), QStringLiteral("Радио 3 — Песня"));
    EXPECT_EQ(NowPlayingText(Station(3, "")), QStringLiteral("Радио 3"));
    EXPECT_EQ(NowPlayingText(Track(1, QStringLiteral("Трек"))), QStringLiteral("Артист - Трек"));
    EXPECT_EQ(NowPlayingText(NowPlaying{}), "");
}

TEST(NowPlaying, MediaPlayerState)
{
    const MprisState t = MprisStateOf(Track(4, QStringLiteral("Трек")));
    EXPECT_EQ(t.Status, MprisState::Playback::Playing);
    EXPECT_EQ(t.TrackId, "/org/orvanta/Track/4");
    EXPECT_EQ(t.Title, QStringLiteral("Трек"));
    EXPECT_EQ(t.Artists, QStringList{QStringLiteral("Артист")});
    EXPECT_EQ(t.Album, QStringLiteral("Альбом"));
    // Seconds become microseconds: 200.5 x 1,000,000 = 200,500,000. Volume 70 % becomes 0.7.
    EXPECT_EQ(t.LengthUs, 200'500'000);
    EXPECT_EQ(t.Volume, 0.7);
    EXPECT_TRUE(t.CanPlay && t.CanPause && t.CanGoNext && t.CanGoPrevious && t.CanSeek);

    // For a station, the station name stands as the artist and the song as the title. With no
    // song, the title falls back to the station name.
    const MprisState s = MprisStateOf(Station(14, QStringLiteral("Песня")));
    EXPECT_EQ(s.TrackId, "/org/orvanta/Station/14");
    EXPECT_EQ(s.Title, QStringLiteral("Песня"));
    EXPECT_EQ(s.Artists, QStringList{QStringLiteral("Радио 14")});
    EXPECT_EQ(s.Genres, QStringList{QStringLiteral("Джаз")});
    EXPECT_EQ(s.LengthUs, 0);
    EXPECT_FALSE(s.CanSeek);  // a live stream
    EXPECT_EQ(MprisStateOf(Station(14, "")).Title, QStringLiteral("Радио 14"));

    NowPlaying jingle = Station(14, "");
    jingle.What = NowPlaying::Kind::Jingle;
    jingle.Locked = true;
    // A locked jingle switches off every control and gets a fixed title of its own.
    const MprisState j = MprisStateOf(jingle);
    EXPECT_FALSE(j.CanPlay || j.CanPause || j.CanGoNext || j.CanGoPrevious || j.CanSeek);
    EXPECT_EQ(j.Title, QStringLiteral("Автопереключение радио"));

    NowPlaying paused = Track(0, "x", 2);
    EXPECT_EQ(MprisStateOf(paused).Status, MprisState::Playback::Paused);
    // An empty state is stopped, has no track id and offers nothing to play.
    const MprisState none = MprisStateOf(NowPlaying{});
    EXPECT_EQ(none.Status, MprisState::Playback::Stopped);
    EXPECT_TRUE(none.TrackId.isEmpty());
    EXPECT_FALSE(none.CanPlay || none.CanGoNext);  // nothing to play
}

TEST(NowPlaying, Bubbles)
{
    // The track bubble's body joins artist and album with an em dash; the station bubble's body is
    // the song, or the genre when there is none.
    EXPECT_EQ(BubbleFor(Track(1, QStringLiteral("Трек"))),
              (Bubble{QStringLiteral("Трек"), QStringLiteral("Артист — Альбом")}));
    EXPECT_EQ(BubbleFor(Station(2, QStringLiteral("Песня"))), (Bubble{QStringLiteral("Радио 2"), QStringLiteral("Песня")}));
    EXPECT_EQ(BubbleFor(Station(2, "")), (Bubble{QStringLiteral("Радио 2"), QStringLiteral("Джаз")}));
    // BubbleFor's result tests as false when there is nothing to show: paused, still opening, or a
    // jingle.
    EXPECT_FALSE(BubbleFor(Track(1, "x", 2)));   // paused
    EXPECT_FALSE(BubbleFor(Track(1, "x", -1)));  // still opening
    NowPlaying jingle = Station(2, "");
    jingle.What = NowPlaying::Kind::Jingle;
    EXPECT_FALSE(BubbleFor(jingle));
}

// Every player command does nothing and the position reads 0, so the bridge can be started without
// a real player behind it.
class NoControls : public IMprisPlayer {
public:
    void Play() override {}
    void Pause() override {}
    void PlayPause() override {}
    void Stop() override {}
    void Next() override {}
    void Previous() override {}
    void SetPosition(qint64) override {}
    void SetVolume(double) override {}
    qint64 PositionUs() const override { return 0; }
    void Raise() override {}
    void Quit() override {}
};

TEST(TDesktopBridge, OneNotificationPerChangeAndNoneInFront)
{
    QString missing;
    // HaveTools looks for the daemon and interpreter that the private bus and the recorder need,
    // and writes what is absent into missing, whose text goes to the macro.
    ORV_REQUIRE_COMPONENT(missing.toStdString(), SessionBus::HaveTools({"dbus-daemon", "/usr/bin/python3"}, &missing));
    SessionBus bus;
    ASSERT_TRUE(bus.IsRunning()) << bus.Error().toStdString();
    NotifyRecorder notices;
    ASSERT_TRUE(notices.Start(bus)) << notices.Error().toStdString();
    // Reads the recorder afresh on each call, so the waits below see calls that arrive later.
    auto calls = [&] { return notices.Calls(); };

    NoControls controls;
    TDesktopBridge bridge(&controls);
    bool active = false;
    // The bridge asks this callback at each change. Flipping `active` therefore changes the answer
    // without registering anything again.
    bridge.SetWindowActive([&] { return active; });
    QImage emblem(8, 8, QImage::Format_ARGB32);
    emblem.fill(Qt::red);
    bridge.SetEmblem(emblem);
    // The bridge gets a connection of its own on the private bus, separate from the recorder's.
    ASSERT_TRUE(bridge.Start(bus.Connect(QStringLiteral("player"))));
    QStringList texts;
    QObject::connect(&bridge, &TDesktopBridge::TextChanged, [&](const QString& t) { texts << t; });

    // Each step: the state, whether the window is in front then, and the bubbles shown so far.
    struct Step {
        NowPlaying now;
        bool inFront;
        int shown;
    };
    // `shown` counts bubbles from the start, not bubbles per step, so a step with no new bubble
    // repeats the previous count.
    const Step steps[] = {
        {Track(0, QStringLiteral("Один"), -1), false, 0},   // opening: nothing yet
        {Track(0, QStringLiteral("Один")), false, 1},       // plays: bubble 1
        {Track(0, QStringLiteral("Один"), 2), false, 1},    // paused
        {Track(0, QStringLiteral("Один")), false, 1},       // resumed: no new bubble
        {Track(1, QStringLiteral("Два")), true, 1},         // window in front: none
        {Track(1, QStringLiteral("Два")), false, 1},        // then hidden: still none for the same track
        {Station(5, ""), false, 2},                         // station: bubble 2 (genre)
        {Station(5, QStringLiteral("Песня А")), false, 3},  // first song: bubble 3
        {Station(5, QStringLiteral("Песня Б")), false, 4},  // next song: bubble 4
        {Station(5, QStringLiteral("Песня Б")), false, 4},  // nothing changed
    };
    for (const Step& s : steps) {
        // Set before Update, so the bridge sees the window as it is at that change.
        active = s.inFront;
        bridge.Update(s.now);
        // Each answer comes back before the next change, so none is merged with the next.
        ASSERT_TRUE(TestEnv::WaitFor([&] { return calls().size() >= s.shown; }, 10000)) << s.shown;
        // The predicate is never true, so this always waits the whole 100 ms, leaving time for any
        // extra call to come in.
        TestEnv::WaitFor([] { return false; }, 100);
    }
    NowPlaying jingle = Station(5, "");
    jingle.What = NowPlaying::Kind::Jingle;
    jingle.Locked = true;
    // A locked jingle shows no bubble.
    bridge.Update(jingle);                              // the jingle: none
    // With notifications off, a new station with a song, which would otherwise bring a fifth
    // bubble, shows none.
    bridge.SetNotificationsEnabled(false);
    bridge.Update(Station(6, QStringLiteral("Тихо")));  // turned off: none

    ASSERT_TRUE(TestEnv::WaitFor([&] { return calls().size() >= 4; }, 10000));
    // A further 500 ms after reaching four calls gives any late fifth call time to appear, so that
    // the exact count below catches it.
    TestEnv::WaitFor([] { return false; }, 500);
    const auto c = calls();
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c[0]["summary"].toString(), QStringLiteral("Один"));
    EXPECT_EQ(c[0]["body"].toString(), QStringLiteral("Артист — Альбом"));
    EXPECT_EQ(c[0]["image"].toVariant().toList(), (QVariantList{8, 8, 256}));
    EXPECT_EQ(c[1]["summary"].toString(), QStringLiteral("Радио 5"));
    EXPECT_EQ(c[1]["body"].toString(), QStringLiteral("Джаз"));
    EXPECT_EQ(c[2]["body"].toString(), QStringLiteral("Песня А"));
    EXPECT_EQ(c[3]["body"].toString(), QStringLiteral("Песня Б"));
    // The first bubble asks for a new one with id 0. Each later one names the first's id, so the
    // desktop replaces that bubble rather than stacking new ones.
    EXPECT_EQ(c[0]["replaces_id"].toInt(), 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(c[i]["replaces_id"].toInt(), c[0]["id"].toInt()) << i;

    // The tooltip text is emitted already at the still-opening first step, although no bubble is
    // shown then.
    EXPECT_EQ(texts.first(), QStringLiteral("Артист - Один"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Радио 5 — Песня Б")));
    // The text keeps following updates after notifications are turned off.
    EXPECT_EQ(bridge.Text(), QStringLiteral("Радио 6 — Тихо"));
}

}  // namespace
