#include "Connectivity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QUrl>
#include <QVariant>

namespace {
constexpr unsigned RtfUp = 0x1;
constexpr unsigned RtfReject = 0x200;

QByteArray ReadProcFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(1 << 20);
}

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
    return HasDefaultRoute4(ReadProcFile(FIpv4)) || HasDefaultRoute6(ReadProcFile(FIpv6));
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hex, one route a line)
bool RouteProbe::HasDefaultRoute4(const QByteArray& table)
{
    const QList<QByteArray> lines = table.split('\n');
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

struct NetworkManagerProbe::Watch {
    std::unique_ptr<QDBusInterface> nm;
    unsigned state = 0;
    QElapsedTimer asked;
};

std::unique_ptr<NetworkManagerProbe> NetworkManagerProbe::Create()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    const QString service = QStringLiteral("org.freedesktop.NetworkManager");
    if (!bus.interface()->isServiceRegistered(service))
        return nullptr;
    auto watch = std::make_shared<Watch>();
    watch->nm = std::make_unique<QDBusInterface>(service, QStringLiteral("/org/freedesktop/NetworkManager"),
                                                 service, bus);
    watch->nm->setTimeout(500);
    const QVariant state = watch->nm->property("State");
    if (!state.isValid())
        return nullptr;
    watch->state = state.toUInt();
    watch->asked.start();
    std::unique_ptr<NetworkManagerProbe> probe(new NetworkManagerProbe);
    probe->FWatch = std::move(watch);
    return probe;
}

bool NetworkManagerProbe::StateIsOnline(unsigned state)
{
    return state >= 50;
}

bool NetworkManagerProbe::IsOnline()
{
    // One bus round trip a second at most; in between the last answer stands.
    if (FWatch->asked.elapsed() >= 1000) {
        const QVariant state = FWatch->nm->property("State");
        if (state.isValid())
            FWatch->state = state.toUInt();
        FWatch->asked.restart();
    }
    return StateIsOnline(FWatch->state);
}

bool IsOnThisMachine(const QString& url)
{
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

bool IsConnectedToInternet()
{
    std::shared_ptr<IConnectivityProbe>& probe = CurrentProbe();
    if (!probe) {
        std::shared_ptr<IConnectivityProbe> nm(NetworkManagerProbe::Create());
        probe = nm ? nm : std::make_shared<RouteProbe>();
    }
    return probe->IsOnline();
}
