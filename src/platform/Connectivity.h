#pragma once
// Whether the system has an internet connection, of whatever kind.
#include <QString>
#include <memory>

// A source of the yes/no answer. Implementations must be cheap: the answer is asked for after
// every burst of events on the UI thread.
class IConnectivityProbe {
public:
    virtual ~IConnectivityProbe() = default;
    virtual bool IsOnline() = 0;
};

// Looks for a default route that is up in the kernel's routing tables (IPv4 and IPv6),
// ignoring the loopback device and reject routes.
class RouteProbe : public IConnectivityProbe {
public:
    explicit RouteProbe(QString ipv4Table = QStringLiteral("/proc/net/route"),
                        QString ipv6Table = QStringLiteral("/proc/net/ipv6_route"));
    bool IsOnline() override;
    static bool HasDefaultRoute4(const QByteArray& table);
    static bool HasDefaultRoute6(const QByteArray& table);

private:
    QString FIpv4, FIpv6;
};

// Asks NetworkManager for its state over the system bus, at most once a second.
class NetworkManagerProbe : public IConnectivityProbe {
public:
    // nullptr when NetworkManager is not on the system bus.
    static std::unique_ptr<NetworkManagerProbe> Create();
    bool IsOnline() override;
    // NetworkManager's NMState: 50 (local), 60 (site) and 70 (global) are connections.
    static bool StateIsOnline(unsigned state);

private:
    NetworkManagerProbe() = default;
    struct Watch;
    std::shared_ptr<Watch> FWatch;
};

// Whether `url` names a host on this machine (localhost, 127.0.0.0/8, ::1): such a site is
// reached without any network, so the program is online for it whatever the routes say.
bool IsOnThisMachine(const QString& url);

// Always online: for a label site on this machine (the demo site).
class LoopbackProbe : public IConnectivityProbe {
public:
    bool IsOnline() override { return true; }
};

// The probe the program asks: NetworkManager when it is there, else the routing tables.
// Tests put their own in with SetConnectivityProbe (nullptr restores the default).
void SetConnectivityProbe(std::shared_ptr<IConnectivityProbe> probe);
// Runs on the UI thread.
bool IsConnectedToInternet();
