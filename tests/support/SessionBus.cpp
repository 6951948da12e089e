/*
 * Starts a private dbus-daemon from a configuration written into a temporary folder. It keeps the
 * names of connections and the child processes made on the bus, so the destructor can close them
 * before the daemon. On any failure the constructor leaves FAddress empty and FError set, which is
 * what IsRunning reads. Run, Start and WaitForName reach the bus through Environment or FAddress,
 * so they depend on the address read here.
 */
#include "SessionBus.h"

#include "TestEnv.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

SessionBus::SessionBus(bool standardServices)
{
    if (!FDir.isValid()) {
        FError = QStringLiteral("no temporary folder");
        return;
    }
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        FError = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // A session bus that lets everything through; services come only from the system's
    // folders when asked for.
    QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type>\n<listen>unix:dir="
        + FDir.path().toUtf8() + "</listen>\n<auth>EXTERNAL</auth>\n";
    if (standardServices)
        config += "<standard_session_servicedirs/>\n";
    config += "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n</busconfig>\n";
    const QString configFile = FDir.filePath(QStringLiteral("bus.conf"));
    QFile f(configFile);
    // A short write also counts as failure, so the daemon is never started on a cut-off
    // configuration.
    if (!f.open(QIODevice::WriteOnly) || f.write(config) != config.size()) {
        FError = QStringLiteral("cannot write the bus configuration");
        return;
    }
    f.close();
    FDaemon = std::make_unique<QProcess>();
    FDaemon->start(daemon, {QStringLiteral("--config-file=") + configFile, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!FDaemon->waitForStarted(5000)) {
        FError = QStringLiteral("dbus-daemon did not start");
        return;
    }
    QElapsedTimer t;
    t.start();
    QByteArray line;
    // Reads in 200 ms steps until a newline arrives, ten seconds pass or the daemon exits. An
    // address split over two reads is joined before trimming.
    while (!line.contains('\n') && t.elapsed() < 10000 && FDaemon->state() == QProcess::Running) {
        FDaemon->waitForReadyRead(200);
        line += FDaemon->readAllStandardOutput();
    }
    FAddress = QString::fromUtf8(line.trimmed());
    // An empty address means the daemon exited or printed nothing, and its error output becomes
    // the reason.
    if (FAddress.isEmpty())
        FError = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(FDaemon->readAllStandardError());
}

SessionBus::~SessionBus()
{
    // Connections close first, then the children, then the daemon, so the clients end while the
    // bus still runs.
    for (const QString& name : FConnections)
        QDBusConnection::disconnectFromBus(name);
    for (auto& child : FChildren)
        TestEnv::Stop(*child);
    if (FDaemon)
        TestEnv::Stop(*FDaemon);
}

QProcessEnvironment SessionBus::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FAddress);
    return env;
}

QDBusConnection SessionBus::Connect(const QString& name) const
{
    // The const_cast lets a const method record the name for the destructor to disconnect. Qt
    // returns the existing connection when that name is already open.
    const_cast<SessionBus*>(this)->FConnections << name;
    return QDBusConnection::connectToBus(FAddress, name);
}

SessionBus::Result SessionBus::Run(const QString& program, const QStringList& args, int timeoutMs) const
{
    Result r;
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(program, args);
    // A program that cannot start gives finished=false, exitCode -1 and no output.
    if (!p.waitForStarted(5000))
        return r;
    // WaitFor keeps the event loop going while it polls, so the tool can call back into objects of
    // this process during the wait.
    r.finished = TestEnv::WaitFor([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    // A crash or a kill gives -1 instead of Qt's exit code. For example, a tool killed after the
    // time-out reports finished=false and exitCode -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QProcess* SessionBus::Start(const QString& program, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(Environment());
    p->start(program, args);
    // The vector holds pointers, so the returned pointer stays valid as more children are added,
    // until the destructor stops them.
    FChildren.push_back(std::move(p));
    return FChildren.back().get();
}

bool SessionBus::WaitForName(const QString& name, int timeoutMs) const
{
    // Each call opens the connection named orv-test-watch, or reuses it if it is already open.
    QDBusConnection c = Connect(QStringLiteral("orv-test-watch"));
    return TestEnv::WaitFor([&] { return c.interface()->isServiceRegistered(name).value(); }, timeoutMs);
}

bool SessionBus::HaveTools(const QStringList& tools, QString* missing)
{
    for (const QString& tool : tools) {
        // A tool counts as present when it is found on PATH or exists as a file path such as
        // /usr/bin/python3. Only the first missing tool is named, and the rest are not checked.
        if (QStandardPaths::findExecutable(tool).isEmpty() && !QFile::exists(tool)) {
            if (missing)
                *missing = tool;
            return false;
        }
    }
    return true;
}
