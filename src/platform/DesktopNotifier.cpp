/*
 * Sends desktop notifications through the Notifications D-Bus interface, with one call pending at
 * a time. Show sends at once when nothing is pending; otherwise it stores the request in FWaiting,
 * replacing any request already waiting there, so only the newest one goes out after the pending
 * call finishes. Each reply's id is kept in FId and passed in the next call so the server can
 * replace the same bubble, and Answered reports that id. FImage goes along as the image-data hint
 * when it has a size and data.
 */
#include "DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

Q_DECLARE_METATYPE(NotifyImage)

// The "image-data" hint's signature: (iiibiiay).
QDBusArgument& operator<<(QDBusArgument& arg, const NotifyImage& image)
{
    // The fields follow the signature's order, and the reading operator below must use the same
    // order.
    arg.beginStructure();
    arg << image.Width << image.Height << image.RowStride << image.HasAlpha << image.BitsPerSample
        << image.Channels << image.Data;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, NotifyImage& image)
{
    arg.beginStructure();
    arg >> image.Width >> image.Height >> image.RowStride >> image.HasAlpha >> image.BitsPerSample
        >> image.Channels >> image.Data;
    arg.endStructure();
    return arg;
}

namespace {
// A server that does not answer within this time is taken as absent for that request.
constexpr int kCallTimeoutMs = 5000;
}

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , FBus(std::move(bus))
{
    // This registration lets QVariant::fromValue(FImage) be marshalled with the structure
    // operators above.
    qDBusRegisterMetaType<NotifyImage>();
}

void DesktopNotifier::Show(const QString& summary, const QString& body)
{
    if (FInFlight) {
        FWaiting = Request{summary, body};
        return;
    }
    Send(Request{summary, body});
}

void DesktopNotifier::Send(const Request& request)
{
    // Without a connection the request is dropped and FInFlight stays false, so later requests are
    // also sent directly.
    if (!FBus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvanta"));
    if (FImage.Width > 0 && FImage.Height > 0 && !FImage.Data.isEmpty())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(FImage));
    // The arguments are the app name, the id to replace (0 asks for a new bubble), the icon,
    // summary, body, no actions, the hints and an expiry of -1, which leaves the duration to the
    // server.
    call << QStringLiteral("Orvanta") << FId << FAppIcon << request.Summary << request.Body << QStringList()
         << hints << qint32(-1);
    FInFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::Finished);
}

void DesktopNotifier::Finished(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    FInFlight = false;
    const QDBusPendingReply<quint32> reply = *call;
    // After an error the next bubble is a new one: the old id may be gone with the server.
    FId = reply.isError() ? 0 : reply.value();
    emit Answered(FId);
    // Only one waiting request is kept, so a burst of Show calls during a pending call leads to at
    // most one more Notify.
    if (FWaiting) {
        const Request next = *FWaiting;
        FWaiting.reset();
        Send(next);
    }
}
