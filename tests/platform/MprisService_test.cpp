// The media-player interface on a private session bus, driven by the desktop's own tools
// (playerctl, dbus-send): properties read back, commands passed on, changes signalled.
#include "platform/MprisService.h"

#include "support/Require.h"
#include "support/SessionBus.h"
#include "support/TestEnv.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace {

// Records the commands that reach the player; its position is what the test sets.
class RecordingPlayer : public IMprisPlayer {
public:
    // Each command is recorded as its name; SetPosition and SetVolume also record their argument.
    QStringList calls;
    // Position in microseconds, reported through PositionUs when a client reads Position.
    qint64 position = 0;
    void Play() override { calls << "Play"; }
    void Pause() override { calls << "Pause"; }
    void PlayPause() override { calls << "PlayPause"; }
    void Stop() override { calls << "Stop"; }
    void Next() override { calls << "Next"; }
    void Previous() override { calls << "Previous"; }
    void SetPosition(qint64 us) override { calls << QStringLiteral("SetPosition %1").arg(us); }
    void SetVolume(double v) override { calls << QStringLiteral("SetVolume %1").arg(v); }
    qint64 PositionUs() const override { return position; }
    void Raise() override { calls << "Raise"; }
    void Quit() override { calls << "Quit"; }
};

// Collects PropertiesChanged and Seeked of the player object, as a desktop panel would see them.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // One map per PropertiesChanged signal, holding only the properties that changed.
    QList<QVariantMap> changed;
    QList<qlonglong> seeked;
public slots:
    void PropertiesChanged(const QString& iface, const QVariantMap& props, const QStringList&)
    {
        // Signals for other interfaces on the same object are ignored.
        if (iface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changed << props;
    }
    void Seeked(qlonglong position) { seeked << position; }
};

// A playing track 180 s long (in microseconds) at volume 0.7, with every control enabled.
MprisState PlayingTrack()
{
    MprisState s;
    s.Status = MprisState::Playback::Playing;
    s.TrackId = QStringLiteral("/org/orvanta/Track/2");
    s.Title = QStringLiteral("Северный ветер");
    s.Artists = {QStringLiteral("Ансамбль")};
    s.Album = QStringLiteral("Зима");
    s.Url = QStringLiteral("http://127.0.0.1/t3.mp3");
    s.LengthUs = 180'000'000;
    s.Volume = 0.7;
    s.CanGoNext = s.CanGoPrevious = s.CanPlay = s.CanPause = s.CanSeek = true;
    return s;
}

// Fields are destroyed in reverse order, so the service goes before the player it points at, and
// the bus goes last.
class MprisServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString missing;
        ORV_REQUIRE_COMPONENT(missing.toStdString(), SessionBus::HaveTools({"dbus-daemon", "playerctl", "dbus-send"}, &missing));
        ASSERT_TRUE(bus.IsRunning()) << bus.Error().toStdString();
        // The service calls into `player` and reads it, so the player must outlive it.
        service = std::make_unique<MprisService>(&player);
        ASSERT_TRUE(service->Start(bus.Connect(QStringLiteral("player"))));
        // The first service on the bus gets the plain service name.
        ASSERT_EQ(service->ServiceName(), QLatin1String(MprisService::kServiceName));
        QDBusConnection panel = bus.Connect(QStringLiteral("panel"));
        // A second connection plays the desktop panel and subscribes to the player object's
        // signals.
        ASSERT_TRUE(panel.connect(service->ServiceName(), QLatin1String(MprisService::kObjectPath),
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &log,
                                  SLOT(PropertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(panel.connect(service->ServiceName(), QLatin1String(MprisService::kObjectPath),
                                  QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"),
                                  &log, SLOT(Seeked(qlonglong))));
    }

    QString Ctl(const QStringList& args)
    {
        // -p orvanta selects this player by name; the output is trimmed of its trailing newline.
        const auto r = bus.Run(QStringLiteral("playerctl"), QStringList{"-p", "orvanta"} + args);
        EXPECT_TRUE(r.finished);
        return QString::fromUtf8(r.out).trimmed();
    }

    // A method call or property write with dbus-send; true when it got a reply without error.
    bool Send(const QStringList& args)
    {
        const auto r = bus.Run(QStringLiteral("dbus-send"),
                               QStringList{"--session", "--print-reply", "--dest=" + service->ServiceName(),
                                           QLatin1String(MprisService::kObjectPath)} + args);
        return r.finished && r.exitCode == 0;
    }

    SessionBus bus;
    RecordingPlayer player;
    std::unique_ptr<MprisService> service;
    SignalLog log;
};

TEST_F(MprisServiceTest, PropertiesReadBackWithPlayerctl)
{
    // Before any Update the status reads Stopped.
    EXPECT_EQ(Ctl({"status"}), "Stopped");
    service->Update(PlayingTrack());
    EXPECT_EQ(Ctl({"status"}), "Playing");
    EXPECT_EQ(Ctl({"metadata", "--format", "{{title}}|{{artist}}|{{album}}|{{mpris:length}}|{{xesam:url}}|{{mpris:trackid}}"}),
              QStringLiteral("Северный ветер|Ансамбль|Зима|180000000|http://127.0.0.1/t3.mp3|'/org/orvanta/Track/2'"));
    EXPECT_NEAR(Ctl({"volume"}).toDouble(), 0.7, 1e-6);
    // 42,500,000 µs is 42.5 s; the tolerance covers the time playerctl adds while the status is
    // Playing.
    player.position = 42'500'000;
    // playerctl adds the time since it read the position while the status is Playing.
    EXPECT_NEAR(Ctl({"position"}).toDouble(), 42.5, 0.5);

    // A station: the song as the title, the station as the artist, no length.
    MprisState radio = PlayingTrack();
    radio.TrackId = QStringLiteral("/org/orvanta/Station/14");
    radio.Title = QStringLiteral("Песня дня");
    radio.Artists = {QStringLiteral("Радио Тест")};
    radio.Album.clear();
    radio.LengthUs = 0;
    radio.CanSeek = false;
    service->Update(radio);
    EXPECT_EQ(Ctl({"metadata", "--format", "{{artist}} — {{title}}"}), QStringLiteral("Радио Тест — Песня дня"));
    // A length of 0 leaves mpris:length out, so playerctl prints nothing.
    EXPECT_EQ(Ctl({"metadata", "mpris:length"}), "");

    const auto intro = bus.Run("dbus-send", {"--session", "--print-reply", "--dest=" + service->ServiceName(),
                                             QLatin1String(MprisService::kObjectPath),
                                             "org.freedesktop.DBus.Introspectable.Introspect"});
    // The introspection data must list both interfaces, Metadata as a{sv}, Position as a 64-bit
    // integer, SetPosition and Seeked.
    for (const char* needle : {"org.mpris.MediaPlayer2\"", "org.mpris.MediaPlayer2.Player\"", "name=\"Metadata\" type=\"a{sv}\"",
                               "name=\"SetPosition\"", "name=\"Seeked\"", "name=\"Position\" type=\"x\""})
        EXPECT_TRUE(intro.out.contains(needle)) << needle;
    const auto identity = bus.Run("dbus-send", {"--session", "--print-reply", "--dest=" + service->ServiceName(),
                                                QLatin1String(MprisService::kObjectPath), "org.freedesktop.DBus.Properties.Get",
                                                "string:org.mpris.MediaPlayer2", "string:Identity"});
    EXPECT_TRUE(identity.out.contains("\"Orvanta\""));
}

TEST_F(MprisServiceTest, CommandsReachThePlayer)
{
    service->Update(PlayingTrack());
    player.position = 20'000'000;
    struct Case {
        QStringList args;
        QString call;
    };
    // Relative positions start from 20 s. 5+ gives 25 s. 30- gives −10 s, which is clamped to 0.
    // 170+ gives 190 s, past the 180 s length, so it becomes Next. A plain 90 is sent as
    // SetPosition for the current track. Volume is capped at 1.
    const Case cases[] = {
        {{"play"}, "Play"},
        {{"pause"}, "Pause"},
        {{"play-pause"}, "PlayPause"},
        {{"stop"}, "Stop"},
        {{"next"}, "Next"},
        {{"previous"}, "Previous"},
        {{"position", "5+"}, "SetPosition 25000000"},
        {{"position", "30-"}, "SetPosition 0"},           // before the start is the start
        {{"position", "170+"}, "Next"},                    // past the end is the next item
        {{"position", "90"}, "SetPosition 90000000"},      // SetPosition with the open item
        {{"volume", "0.3"}, "SetVolume 0.3"},
        {{"volume", "1.5"}, "SetVolume 1"},
    };
    for (const Case& c : cases) {
        player.calls.clear();
        Ctl(c.args);
        EXPECT_EQ(player.calls, QStringList{c.call}) << c.args.join(' ').toStdString();
    }

    // SetPosition for another item, or outside this one, is ignored.
    const QString mp = QStringLiteral("org.mpris.MediaPlayer2.Player.");
    player.calls.clear();
    // A SetPosition naming another track, one at −5 µs, and one at 999 s (beyond the 180 s length)
    // must not reach the player. An OpenUri call must not reach it either, even though every call
    // gets a reply.
    EXPECT_TRUE(Send({mp + "SetPosition", "objpath:/org/orvanta/Track/7", "int64:1000000"}));
    EXPECT_TRUE(Send({mp + "SetPosition", "objpath:/org/orvanta/Track/2", "int64:-5"}));
    EXPECT_TRUE(Send({mp + "SetPosition", "objpath:/org/orvanta/Track/2", "int64:999000000"}));
    EXPECT_TRUE(Send({mp + "OpenUri", "string:file:///etc/passwd"}));
    EXPECT_TRUE(Send({"org.mpris.MediaPlayer2.Raise"}));
    EXPECT_TRUE(Send({"org.mpris.MediaPlayer2.Quit"}));
    // Raise and Quit are awaited because they may arrive after dbus-send returns.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return player.calls.size() >= 2; }, 5000));
    EXPECT_EQ(player.calls, (QStringList{"Raise", "Quit"}));

    // A live stream cannot be sought: the request is dropped.
    MprisState live = PlayingTrack();
    live.CanSeek = false;
    service->Update(live);
    player.calls.clear();
    // The call still gets a reply, yet with CanSeek false nothing reaches the player.
    EXPECT_TRUE(Send({mp + "Seek", "int64:5000000"}));
    EXPECT_TRUE(player.calls.isEmpty()) << player.calls.join(", ").toStdString();
}

TEST_F(MprisServiceTest, EachChangeIsSignalledOnce)
{
    service->Update(PlayingTrack());
    // The first Update announces all the properties together in a single signal.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return log.changed.size() == 1; }, 5000));
    // Removing the first signal makes the indexes below count from the changes made after it.
    const QVariantMap first = log.changed.takeFirst();
    EXPECT_EQ(first.value("PlaybackStatus").toString(), "Playing");
    EXPECT_TRUE(first.contains("Metadata"));
    EXPECT_EQ(first.value("Volume").toDouble(), 0.7);
    EXPECT_EQ(first.value("CanGoNext").toBool(), true);

    // The same state again: nothing is said.
    service->Update(PlayingTrack());
    // Paused: only the status changes.
    MprisState paused = PlayingTrack();
    paused.Status = MprisState::Playback::Paused;
    service->Update(paused);
    // The jingle locks the controls: the abilities go, in one signal.
    MprisState locked = paused;
    locked.CanGoNext = locked.CanGoPrevious = locked.CanPlay = locked.CanPause = locked.CanSeek = false;
    // The five abilities arrive together in one signal. The keys come back sorted because
    // QVariantMap is ordered by key.
    service->Update(locked);
    // Seeked carries the new position in microseconds, apart from PropertiesChanged.
    service->NotifySeeked(12'000'000);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return log.changed.size() >= 2 && !log.seeked.isEmpty(); }, 5000));
    // A further 300 ms lets any extra signal arrive before the counts are checked.
    TestEnv::WaitFor([] { return false; }, 300);  // anything extra would have come by now
    ASSERT_EQ(log.changed.size(), 2);
    EXPECT_EQ(log.changed[0].keys(), QStringList{"PlaybackStatus"});
    EXPECT_EQ(log.changed[0].value("PlaybackStatus").toString(), "Paused");
    EXPECT_EQ(log.changed[1].keys(), (QStringList{"CanGoNext", "CanGoPrevious", "CanPause", "CanPlay", "CanSeek"}));
    EXPECT_EQ(log.seeked, QList<qlonglong>{12'000'000});

    // A new song on the same station changes the metadata alone.
    MprisState song = locked;
    song.Title = QStringLiteral("Другая песня");
    // Only the title differs from the last state, so the signal holds Metadata alone.
    service->Update(song);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return log.changed.size() == 3; }, 5000));
    EXPECT_EQ(log.changed[2].keys(), QStringList{"Metadata"});
}

TEST_F(MprisServiceTest, SecondPlayerTakesTheInstanceName)
{
    RecordingPlayer other;
    MprisService second(&other);
    ASSERT_TRUE(second.Start(bus.Connect(QStringLiteral("second"))));
    // The plain name is taken by the fixture's service, so the second one gets a name with an
    // ".instance" suffix.
    EXPECT_TRUE(second.ServiceName().startsWith(QLatin1String(MprisService::kServiceName) + ".instance"));
    const auto players = bus.Run("playerctl", {"-l"});
    // playerctl -l lists both players.
    EXPECT_TRUE(players.out.contains("orvanta\n")) << players.out.constData();
    EXPECT_TRUE(players.out.contains("orvanta.instance")) << players.out.constData();
}

}  // namespace

#include "MprisService_test.moc"
