/*
 * Answers whether the machine is online through a probe held in a function-local static.
 * IsConnectedToInternet builds that probe on its first call, unless SetConnectivityProbe put one
 * there first. The default NetworkManagerProbe keeps NetworkManager's state, filled by one
 * asynchronous Get of its State property and then by StateChanged signals, and each update calls
 * the listener set with SetConnectivityListener. Until a state is known it defers to a RouteProbe,
 * which parses the kernel's IPv4 and IPv6 routing tables and keeps the result for a second.
 */
#include "Connectivity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QHostAddress>
#include <QUrl>
#include <QVariant>

namespace {
constexpr unsigned RtfUp = 0x1;
constexpr unsigned RtfReject = 0x200;

// An unopenable file gives an empty array, which both route parsers read as having no default
// route; the read is capped at 1 MiB.
QByteArray ReadProcFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(1 << 20);
}

// The returned reference is the single slot that both SetConnectivityProbe and
// IsConnectedToInternet write.
std::shared_ptr<IConnectivityProbe>& CurrentProbe()
{
    static std::shared_ptr<IConnectivityProbe> probe;
    return probe;
}
}

RouteProbe::RouteProbe(QString ipv4Table, QString ipv6Table)
    : FIpv4(std::move(ipv4Table))
    , FIpv6(std::move(ipv6Table))
{
}

bool RouteProbe::IsOnline()
{
    // An invalid timer means the tables were never read; after that, a reading older than 1000 ms
    // is refreshed, so calls within one second return the cached answer.
    if (!FRead.isValid() || FRead.elapsed() >= 1000) {
        FOnline = HasDefaultRoute4(ReadProcFile(FIpv4)) || HasDefaultRoute6(ReadProcFile(FIpv6));
        FRead.start();
    }
    return FOnline;
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hex, one route a line)
bool RouteProbe::HasDefaultRoute4(const QByteArray& table)
{
    const QList<QByteArray> lines = table.split('\n');
    // Starting at 1 skips the header line. A default route has destination and mask both 00000000
    // (fields 1 and 7) and carries the up flag without the reject flag.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8 || f[0] == "lo")
            continue;
        bool ok = false;
        const unsigned flags = f[3].toUInt(&ok, 16);
        if (ok && f[1] == "00000000" && f[7] == "00000000" && (flags & RtfUp) && !(flags & RtfReject))
            return true;
    }
    return false;
}

// dest prefixlen src srcprefixlen nexthop metric refcnt use flags iface
bool RouteProbe::HasDefaultRoute6(const QByteArray& table)
{
    // This table has no header line. A default route has the all-zero 32-digit destination with
    // prefix length 00; the flags are field 8 and the interface is field 9.
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10 || f[9] == "lo")
            continue;
        bool ok = false;
        const unsigned flags = f[8].toUInt(&ok, 16);
        if (ok && f[0] == QByteArray(32, '0') && f[1] == "00" && (flags & RtfUp) && !(flags & RtfReject))
            return true;
    }
    return false;
}

namespace {
std::function<void()>& Listener()
{
    static std::function<void()> listener;
    return listener;
}

void TellConnectivityChanged()
{
    if (const std::function<void()> listener = Listener())  // a copy: it may set another
        listener();
}

const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
}

NetworkManagerProbe::NetworkManagerProbe(const QDBusConnection& bus, std::shared_ptr<IConnectivityProbe> fallback)
    : FFallback(std::move(fallback))
{
    // Without a bus connection nothing is subscribed or asked, so FState stays -1 and IsOnline
    // always defers to the fallback.
    if (!bus.isConnected())
        return;
    QDBusConnection b(bus);
    // A signal subscription is a match rule at the bus; it does not wait for NetworkManager.
    b.connect(NmService, NmPath, NmService, QStringLiteral("StateChanged"), this, SLOT(OnStateChanged(uint)));
    QDBusMessage get = QDBusMessage::createMethodCall(NmService, NmPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << NmService << QStringLiteral("State");
    // The watcher is parented to the probe and is deleted later from its own handler once the
    // answer is handled.
    auto* watcher = new QDBusPendingCallWatcher(b.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A signal that came first is newer than this answer.
        if (reply.isValid() && FState < 0) {
            FState = reply.value().variant().toUInt();
            TellConnectivityChanged();
        }
    });
}

void NetworkManagerProbe::OnStateChanged(uint state)
{
    FState = state;
    TellConnectivityChanged();
}

bool NetworkManagerProbe::StateIsOnline(unsigned state)
{
    return state >= 50;
}

bool NetworkManagerProbe::IsOnline()
{
    // A known state decides alone; with no state and no fallback the answer is offline.
    if (FState >= 0)
        return StateIsOnline(unsigned(FState));
    return FFallback && FFallback->IsOnline();
}

bool IsOnThisMachine(const QString& url)
{
    // A URL without a parseable host gives an empty host, which is neither localhost nor an
    // address, so the result is false.
    const QString host = QUrl(url).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void SetConnectivityProbe(std::shared_ptr<IConnectivityProbe> probe)
{
    CurrentProbe() = std::move(probe);
}

void SetConnectivityListener(std::function<void()> listener)
{
    Listener() = std::move(listener);
}

bool IsConnectedToInternet()
{
    std::shared_ptr<IConnectivityProbe>& probe = CurrentProbe();
    // A probe set earlier is kept; otherwise the default is built once and then reused by later
    // calls.
    if (!probe)
        probe = std::make_shared<NetworkManagerProbe>(QDBusConnection::systemBus(), std::make_shared<RouteProbe>());
    return probe->IsOnline();
}
