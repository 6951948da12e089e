/*
 * Declares the root and player interfaces that desktop clients read and call. Fixed capabilities
 * are answered inline, while state and commands go through the MprisService each adaptor is given.
 * Both adaptors are parented to the exported object, so Qt exports them with it when MprisService
 * registers that object with ExportAdaptors.
 */
#pragma once
// The two D-Bus interfaces of MprisService, as Qt D-Bus adaptors of its object. They hold no
// state: every property is read from the service, every method goes to its IMprisPlayer.
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

class MprisService;

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ Fullscreen)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // `object` is the QObject the adaptor attaches to; `service` must outlive the adaptor, since
    // every call dereferences it.
    MprisRootAdaptor(MprisService* service, QObject* object);
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    // Fullscreen cannot be set, so Fullscreen stays false.
    bool CanSetFullscreen() const { return false; }
    bool Fullscreen() const { return false; }
    // No TrackList interface is exported, so this must stay false.
    bool HasTrackList() const { return false; }
    // Identity is the name clients show; DesktopEntry names the desktop file without its
    // extension.
    QString Identity() const { return QStringLiteral("Orvanta"); }
    QString DesktopEntry() const { return QStringLiteral("orvanta"); }
    // Nothing is opened from outside: the player plays the label's lists only.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MprisService* FService;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    MprisPlayerAdaptor(MprisService* service, QObject* object);
    QString PlaybackStatus() const;
    double Rate() const { return 1.0; }
    void SetRate(double) {}  // one speed only; another rate is ignored
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    qlonglong Position() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // `Offset` is relative to the current position, in microseconds, and may be negative.
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

signals:
    // Emitted by MprisService::NotifySeeked only once a bus name is held; carries the new position
    // in microseconds.
    void Seeked(qlonglong Position);

private:
    MprisService* FService;
};
