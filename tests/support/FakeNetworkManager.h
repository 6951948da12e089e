#pragma once
// A message bus of the test's own and a fake NetworkManager on it, for the connectivity watch.
//
//   PrivateBus bus;                                   // starts dbus-daemon
//   QDBusConnection nmBus = bus.Connect("nm");
//   FakeNetworkManager nm(-1);                        // never answers
//   nmBus.registerVirtualObject(FakeNetworkManager::Path, &nm);
//   nmBus.registerService(FakeNetworkManager::Service);
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>

// dbus-daemon on a private address, ended with the object.
class PrivateBus {
public:
    PrivateBus()
    {
        Daemon.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1") });
        if (Daemon.waitForReadyRead(10000))
            Address = QString::fromLocal8Bit(Daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString& name : Names)
            QDBusConnection::disconnectFromBus(name);
        Daemon.kill();
        Daemon.waitForFinished(3000);
    }
    QDBusConnection Connect(const QString& name)
    {
        Names << name;
        return QDBusConnection::connectToBus(Address, name);
    }
    QString Address;  // empty when dbus-daemon did not start

private:
    QProcess Daemon;
    QStringList Names;
};

// NetworkManager's object: answers every call (the State property) with `state`, or, with -1,
// never answers at all, so that callers wait for their time-out.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
    static inline const QString Path = QStringLiteral("/org/freedesktop/NetworkManager");

    explicit FakeNetworkManager(int state) : State(state) { }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        ++Calls;
        if (State >= 0)
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(State)))));
        return true;
    }
    // Sends NetworkManager's StateChanged signal from `bus`.
    static void EmitState(QDBusConnection& bus, uint state)
    {
        QDBusMessage signal = QDBusMessage::createSignal(Path, Service, QStringLiteral("StateChanged"));
        signal << state;
        bus.send(signal);
    }
    int State;
    int Calls = 0;
};
