#pragma once
// The player as a citizen of the desktop: what plays goes to the media-player interface
// (MPRIS), to a desktop notification when the song or track changes while the window is not
// in front, and to the "station — song" text of the tooltips. The window hands it the
// NowPlaying state after each change; the desktop's commands come back through the window's
// IMprisPlayer, which presses the same controls as the listener. UI thread only.
#include "NowPlaying.h"
#include "platform/DesktopNotifier.h"
#include "platform/MprisService.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

class TDesktopBridge : public QObject {
    Q_OBJECT
public:
    // `controls` must outlive the bridge.
    explicit TDesktopBridge(IMprisPlayer* controls, QObject* parent = nullptr);
    ~TDesktopBridge() override;

    // Whether the main window is in front: no notification is shown then.
    void SetWindowActive(std::function<bool()> active) { FWindowActive = std::move(active); }
    void SetNotificationsEnabled(bool on) { FNotify = on; }
    // The emblem shown in notifications.
    void SetEmblem(const QImage& image);

    // Puts the media-player interface and the notification client on `bus`. False when the
    // interface could not be registered (no session bus); the rest works without it.
    bool Start(QDBusConnection bus = QDBusConnection::sessionBus());

    // The state after a change. Cheap when nothing changed.
    void Update(const NowPlaying& now);
    const NowPlaying& Current() const { return FNow; }
    // The play position jumped to `us` microseconds.
    void Seeked(qint64 us);

    // "station — song" and the like; "" when nothing plays.
    QString Text() const { return NowPlayingText(FNow); }
    MprisService* Mpris() const { return FMpris.get(); }
    DesktopNotifier* Notifier() const { return FNotifier.get(); }

signals:
    void TextChanged(const QString& text);

private:
    IMprisPlayer* FControls;
    std::unique_ptr<MprisService> FMpris;
    std::unique_ptr<DesktopNotifier> FNotifier;
    std::function<bool()> FWindowActive;
    bool FNotify = true;
    NotifyImage FEmblem;
    NowPlaying FNow;
    QString FAnnounced;  // key of the last song or track announced (or seen in front)
};
