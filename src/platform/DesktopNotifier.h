#pragma once
// Desktop notifications (org.freedesktop.Notifications on the session bus): one bubble of this
// program at a time, each new one replacing the last instead of stacking. Calls never wait for
// the notification server: a request is sent and its answer (the bubble's id) taken later; a
// request made while one is still unanswered waits for that answer, and only the newest of
// such waiting requests is sent. UI thread only.
#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;

// A picture for the "image-data" hint: rows of 8-bit RGBA (or RGB) pixels.
struct NotifyImage {
    int Width = 0;
    int Height = 0;
    int RowStride = 0;
    bool HasAlpha = true;
    int BitsPerSample = 8;
    int Channels = 4;
    QByteArray Data;
};

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // The icon named to the server: a theme icon name or an absolute file path.
    void SetAppIcon(const QString& icon) { FAppIcon = icon; }
    // The picture shown in the bubble (the program's emblem); an empty one sends none.
    void SetImage(const NotifyImage& image) { FImage = image; }

    // Shows `summary` and `body` (plain text), replacing this program's previous bubble.
    void Show(const QString& summary, const QString& body);

    // The server's id of the last bubble shown; 0 before the first answer.
    quint32 LastId() const { return FId; }

signals:
    // The server answered a request: with the bubble's id, or with 0 on an error.
    void Answered(quint32 id);

private:
    struct Request {
        QString Summary, Body;
    };
    void Send(const Request& request);
    void Finished(QDBusPendingCallWatcher* call);

    QDBusConnection FBus;
    QString FAppIcon;
    NotifyImage FImage;
    quint32 FId = 0;
    bool FInFlight = false;
    std::optional<Request> FWaiting;
};
