/*
 * Holds the last MprisState, serves it over D-Bus and turns its changes into PropertiesChanged
 * signals. Start registers the object and then a bus name. Until a name is held, Update still
 * records state but sends nothing, so clients that connect later read the latest state on demand.
 * Seek and SetPosition from clients are checked against the stored state before they reach the
 * player.
 */
#include "MprisService.h"

#include "MprisAdaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The reserved path sent as the trackid when TrackId is empty.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
}  // namespace

MprisService::MprisService(IMprisPlayer* player, QObject* parent)
    : QObject(parent)
    , FPlayer(player)
    , FBus(QString())
{
    // The adaptors are children of this object, so they are deleted with it and exported with it.
    FRoot = new MprisRootAdaptor(this, this);
    FPlayerAdaptor = new MprisPlayerAdaptor(this, this);
}

MprisService::~MprisService()
{
    // A non-empty FServiceName means Start succeeded, so only then are the object and name
    // released.
    if (!FServiceName.isEmpty()) {
        FBus.unregisterObject(QLatin1String(kObjectPath));
        FBus.unregisterService(FServiceName);
    }
}

bool MprisService::Start(QDBusConnection bus)
{
    FBus = bus;
    if (!FBus.isConnected())
        return false;
    // The object is registered before the name, so a client that reacts to the name appearing can
    // already find the interfaces.
    if (!FBus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    const QString plain = QLatin1String(kServiceName);
    // For pid 4242 the fallback is kServiceName followed by ".instance4242".
    const QString instance = plain + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    // The plain name is tried first; the instance name is used only when that fails.
    for (const QString& name : {plain, instance}) {
        if (FBus.registerService(name)) {
            FServiceName = name;
            return true;
        }
    }
    // Neither name could be taken: the object is withdrawn again, so a failed Start leaves nothing
    // registered.
    FBus.unregisterObject(QLatin1String(kObjectPath));
    return false;
}

QString MprisService::StatusText(MprisState::Playback status)
{
    switch (status) {
    case MprisState::Playback::Playing: return QStringLiteral("Playing");
    case MprisState::Playback::Paused: return QStringLiteral("Paused");
    // Stopped, and any value outside the enum, end up as "Stopped".
    case MprisState::Playback::Stopped: break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisService::MetadataOf(const MprisState& s)
{
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(s.TrackId.isEmpty() ? kNoTrack : s.TrackId)));
    if (s.TrackId.isEmpty())
        return m;
    // Optional fields are left out rather than sent empty; a length of 0 (unknown) is omitted.
    if (s.LengthUs > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(s.LengthUs));
    if (!s.Title.isEmpty())
        m.insert(QStringLiteral("xesam:title"), s.Title);
    if (!s.Artists.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), s.Artists);
    if (!s.Album.isEmpty())
        m.insert(QStringLiteral("xesam:album"), s.Album);
    if (!s.Genres.isEmpty())
        m.insert(QStringLiteral("xesam:genre"), s.Genres);
    if (!s.Url.isEmpty())
        m.insert(QStringLiteral("xesam:url"), s.Url);
    return m;
}

void MprisService::Update(const MprisState& state)
{
    const MprisState old = FState;
    FState = state;
    // Volume is stored clamped, so 1.3 is kept, compared and reported as 1.0.
    FState.Volume = qBound(0.0, state.Volume, 1.0);
    QVariantMap changed;
    if (old.Status != FState.Status)
        changed.insert(QStringLiteral("PlaybackStatus"), StatusText(FState.Status));
    const QVariantMap metadata = MetadataOf(FState);
    // Metadata is compared as the map clients see, so a change to a field the map omits (a title
    // while no item is open) sends nothing.
    if (MetadataOf(old) != metadata)
        changed.insert(QStringLiteral("Metadata"), metadata);
    if (old.Volume != FState.Volume)
        changed.insert(QStringLiteral("Volume"), FState.Volume);
    // Member pointers let the five Can* flags share one compare-and-insert loop.
    const std::pair<const char*, bool MprisState::*> flags[] = {
        {"CanGoNext", &MprisState::CanGoNext}, {"CanGoPrevious", &MprisState::CanGoPrevious},
        {"CanPlay", &MprisState::CanPlay},     {"CanPause", &MprisState::CanPause},
        {"CanSeek", &MprisState::CanSeek},
    };
    for (const auto& [name, flag] : flags)
        if (old.*flag != FState.*flag)
            changed.insert(QLatin1String(name), FState.*flag);
    // Nothing is sent when no reported property changed.
    if (!changed.isEmpty())
        EmitChanged(kPlayerInterface, changed);
}

void MprisService::NotifySeeked(qint64 us)
{
    // Without a bus name there is no one to tell.
    if (!FServiceName.isEmpty())
        emit FPlayerAdaptor->Seeked(us);
}

void MprisService::EmitChanged(const QString& interfaceName, const QVariantMap& changed)
{
    if (FServiceName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument, the list of invalidated properties, is always empty: every change carries
    // its new value.
    signal << interfaceName << changed << QStringList();
    FBus.send(signal);
}

void MprisService::SeekBy(qint64 offsetUs)
{
    // Relative seeks are ignored entirely while seeking is not allowed.
    if (!FState.CanSeek)
        return;
    // Position 5 s with offset −8 s gives −3 s, clamped to 0; in a 180 s item, 170 s + 20 s = 190
    // s exceeds the length and goes to the next item. With an unknown length (0), any forward
    // target is passed on.
    const qint64 target = FPlayer->PositionUs() + offsetUs;
    // Past the end is the next item; before the start is the start.
    if (FState.LengthUs > 0 && target > FState.LengthUs)
        FPlayer->Next();
    else
        FPlayer->SetPosition(qMax<qint64>(0, target));
}

void MprisService::SetPositionOf(const QString& trackId, qint64 us)
{
    // A request meant for an item that is no longer open, or outside it, is ignored.
    if (!FState.CanSeek || trackId != FState.TrackId || FState.TrackId.isEmpty())
        return;
    // Unlike SeekBy, an out-of-range absolute position is dropped rather than clamped; with an
    // unknown length (0) only negative values are rejected.
    if (us < 0 || (FState.LengthUs > 0 && us > FState.LengthUs))
        return;
    FPlayer->SetPosition(us);
}
