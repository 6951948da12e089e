#pragma once
// A private D-Bus session bus for a test: its own dbus-daemon listening in a temporary folder,
// stopped in the destructor, so nothing of the desktop the tests run on is seen or disturbed.
//
//   SessionBus bus;
//   ASSERT_TRUE(bus.IsRunning()) << bus.Error();
//   QDBusConnection c = bus.Connect("mpris");        // a connection of this process
//   auto r = bus.Run("playerctl", {"-p", "orvanta", "status"});   // a tool on that bus
//
// Tools run through Run while this process's event loop goes on, so the tool may call back
// into objects of this process. All calls are made from the test's thread.
#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class SessionBus {
public:
    // `standardServices`: the bus may start the services installed on the system (the
    // accessibility bus launcher, for example); otherwise only what the test starts is there.
    explicit SessionBus(bool standardServices = false);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool IsRunning() const { return !FAddress.isEmpty(); }
    QString Error() const { return FError; }
    QString Address() const { return FAddress; }
    // The system's environment with DBUS_SESSION_BUS_ADDRESS set to this bus.
    QProcessEnvironment Environment() const;
    // A new connection of this process to the bus, under the connection name `name`.
    QDBusConnection Connect(const QString& name) const;

    struct Result {
        bool finished = false;  // ended within the time allowed
        int exitCode = -1;
        QByteArray out, err;
    };
    // Runs `program` on this bus and waits for it with the event loop running.
    Result Run(const QString& program, const QStringList& args, int timeoutMs = 15000) const;
    // Starts `program` on this bus and leaves it running; it is killed with the bus.
    QProcess* Start(const QString& program, const QStringList& args);
    // Waits (event loop running) until `name` has an owner on the bus.
    bool WaitForName(const QString& name, int timeoutMs = 15000) const;

    // True when the tools a desktop test needs are installed; otherwise `missing` names one.
    static bool HaveTools(const QStringList& tools, QString* missing);

private:
    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FDaemon;
    std::vector<std::unique_ptr<QProcess>> FChildren;
    QString FAddress, FError;
    QStringList FConnections;
};
