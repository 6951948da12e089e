#pragma once
// The player on the desktop's media-player interface (MPRIS 2 on the session bus): desktops,
// media keys, panels and `playerctl` see what plays and control it through the same operations
// as the window's buttons. The service only translates: what plays comes in as an MprisState,
// the desktop's commands go out through an IMprisPlayer. UI thread only.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class MprisRootAdaptor;
class MprisPlayerAdaptor;

// What the desktop is told about the player. Texts are shown as they are: clean them first.
struct MprisState {
    enum class Playback { Stopped, Playing, Paused };
    Playback Status = Playback::Stopped;
    // Names the item that is open: an object path such as "/org/orvanta/Track/3". Empty: no item.
    QString TrackId;
    QString Title;
    QStringList Artists;
    QString Album;
    QStringList Genres;
    QString Url;
    qint64 LengthUs = 0;  // microseconds; 0 when unknown (a live stream)
    double Volume = 1.0;  // 0 to 1
    bool CanGoNext = false;
    bool CanGoPrevious = false;
    bool CanPlay = false;
    bool CanPause = false;
    bool CanSeek = false;

    bool operator==(const MprisState&) const = default;
};

// The operations the desktop may ask for. Each is what the matching control of the window does,
// with the same rules (a locked control does nothing). Called on the UI thread; none may block.
class IMprisPlayer {
public:
    virtual ~IMprisPlayer() = default;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void PlayPause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    // Moves the play position to `us` microseconds from the start (already checked to lie
    // within the item).
    virtual void SetPosition(qint64 us) = 0;
    virtual void SetVolume(double volume) = 0;  // 0 to 1
    virtual qint64 PositionUs() const = 0;       // 0 when nothing is open
    virtual void Raise() = 0;
    virtual void Quit() = 0;
};

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.orvanta";

    // `player` must outlive the service.
    explicit MprisService(IMprisPlayer* player, QObject* parent = nullptr);
    ~MprisService() override;

    // Registers the object and takes the bus name (the instance form
    // "org.mpris.MediaPlayer2.orvanta.instance<pid>" when another process holds the plain one).
    // False when the bus is not connected or refuses both; the program then runs without it.
    bool Start(QDBusConnection bus = QDBusConnection::sessionBus());
    QString ServiceName() const { return FServiceName; }

    // Takes the new state and tells the desktop what changed, in one PropertiesChanged signal.
    void Update(const MprisState& state);
    const MprisState& State() const { return FState; }
    // The play position jumped (a seek) to `us` microseconds: the Seeked signal.
    void NotifySeeked(qint64 us);

    // The values as the interface carries them (also what the tests compare).
    static QString StatusText(MprisState::Playback status);
    static QVariantMap MetadataOf(const MprisState& state);

private:
    friend class MprisRootAdaptor;
    friend class MprisPlayerAdaptor;
    void EmitChanged(const QString& interfaceName, const QVariantMap& changed);
    // The desktop's Seek and SetPosition, checked against the item as the interface wants.
    void SeekBy(qint64 offsetUs);
    void SetPositionOf(const QString& trackId, qint64 us);

    IMprisPlayer* FPlayer;
    MprisState FState;
    QDBusConnection FBus;
    QString FServiceName;
    MprisRootAdaptor* FRoot = nullptr;
    MprisPlayerAdaptor* FPlayerAdaptor = nullptr;
};
