#pragma once
// Whether the system has an internet connection, of whatever kind.
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// A source of the yes/no answer. Implementations must be cheap: the answer is asked for after
// every burst of events on the UI thread.
class IConnectivityProbe {
public:
    virtual ~IConnectivityProbe() = default;
    virtual bool IsOnline() = 0;
};

// Looks for a default route that is up in the kernel's routing tables (IPv4 and IPv6),
// ignoring the loopback device and reject routes. The tables are read at most once a second.
class RouteProbe : public IConnectivityProbe {
public:
    explicit RouteProbe(QString ipv4Table = QStringLiteral("/proc/net/route"),
                        QString ipv6Table = QStringLiteral("/proc/net/ipv6_route"));
    bool IsOnline() override;
    static bool HasDefaultRoute4(const QByteArray& table);
    static bool HasDefaultRoute6(const QByteArray& table);

private:
    QString FIpv4, FIpv6;
    QElapsedTimer FRead;  // since the tables were last read
    bool FOnline = false;
};

// NetworkManager's view of the connection, kept up to date without ever waiting for it: one
// asynchronous query of its State at start, then its StateChanged signal. Until the first answer
// (a NetworkManager that never replies included) and for good when it is not on the bus or
// answers with an error, `fallback` answers instead. IsOnline only reads the kept value.
// Lives on the thread that creates it (the UI thread); answers arrive through its event loop.
class NetworkManagerProbe : public QObject, public IConnectivityProbe {
    Q_OBJECT
public:
    NetworkManagerProbe(const QDBusConnection& bus, std::shared_ptr<IConnectivityProbe> fallback);
    bool IsOnline() override;
    // Whether NetworkManager's state is known (an answer or a signal has come).
    bool HasState() const { return FState >= 0; }
    // NetworkManager's NMState: 50 (local), 60 (site) and 70 (global) are connections.
    static bool StateIsOnline(unsigned state);

private Q_SLOTS:
    void OnStateChanged(uint state);

private:
    std::shared_ptr<IConnectivityProbe> FFallback;
    qint64 FState = -1;  // the last state NetworkManager reported, -1 while unknown
};

// Whether `url` names a host on this machine (localhost, 127.0.0.0/8, ::1): such a site is
// reached without any network, so the program is online for it whatever the routes say.
bool IsOnThisMachine(const QString& url);

// Always online: for a label site on this machine (the demo site).
class LoopbackProbe : public IConnectivityProbe {
public:
    bool IsOnline() override { return true; }
};

// The probe the program asks: NetworkManager on the system bus, with the routing tables as its
// fallback. Tests put their own in with SetConnectivityProbe (nullptr restores the default).
void SetConnectivityProbe(std::shared_ptr<IConnectivityProbe> probe);
// The kept answer; never waits. The first call sets up the default probe. UI thread.
bool IsConnectedToInternet();
// Called on the UI thread whenever NetworkManager tells of a new state, so that a change is acted
// on at once rather than at the next look (empty: nobody). The routing tables have no such signal.
void SetConnectivityListener(std::function<void()> listener);
