/*
 * Feeds the now-playing state to the MPRIS service and the desktop notifier, which exist only
 * after Start. Before Start, Update and SetEmblem only store state, and Start then pushes the
 * stored emblem and state into the new objects. Update compares each state with the last one,
 * emits TextChanged when the tooltip text changes, and announces each new key at most once.
 */
#include "TDesktopBridge.h"

TDesktopBridge::TDesktopBridge(IMprisPlayer* controls, QObject* parent)
    : QObject(parent)
    , FControls(controls)
{
}

TDesktopBridge::~TDesktopBridge() = default;

void TDesktopBridge::SetEmblem(const QImage& image)
{
    // RGBA8888 gives the notifier a fixed byte layout; the row stride is passed along because
    // image lines may be padded. A null image leaves FEmblem empty.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    FEmblem = {};
    if (rgba.isNull())
        return;
    FEmblem.Width = rgba.width();
    FEmblem.Height = rgba.height();
    FEmblem.RowStride = int(rgba.bytesPerLine());
    FEmblem.Data = QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    if (FNotifier)
        FNotifier->SetImage(FEmblem);
}

bool TDesktopBridge::Start(QDBusConnection bus)
{
    FNotifier = std::make_unique<DesktopNotifier>(bus);
    FNotifier->SetAppIcon(QStringLiteral("orvanta"));
    FNotifier->SetImage(FEmblem);
    FMpris = std::make_unique<MprisService>(FControls);
    FMpris->Update(MprisStateOf(FNow));
    if (FMpris->Start(bus))
        return true;
    // When registration fails the service is dropped, so Update and Seeked skip it, while the
    // notifier is kept.
    FMpris.reset();
    return false;
}

void TDesktopBridge::Update(const NowPlaying& now)
{
    if (now == FNow)
        return;
    const QString oldText = Text();
    FNow = now;
    if (FMpris)
        FMpris->Update(MprisStateOf(FNow));
    if (Text() != oldText)
        emit TextChanged(Text());

    // One notification per new song or track, only while it plays; what the listener already
    // saw in the window is not announced again when the window goes away.
    const std::optional<Bubble> bubble = BubbleFor(FNow);
    const QString key = AnnouncementKey(FNow);
    if (!bubble || key == FAnnounced)
        return;
    // The key is recorded even when nothing is shown because the window is in front, so the same
    // song is not announced later.
    FAnnounced = key;
    const bool inFront = FWindowActive && FWindowActive();
    if (FNotify && !inFront && FNotifier)
        FNotifier->Show(bubble->Summary, bubble->Body);
}

void TDesktopBridge::Seeked(qint64 us)
{
    if (FMpris)
        FMpris->NotifySeeked(us);
}
