/*
 * Builds a private session bus from a configuration file written into the temporary folder and,
 * when asked, starts gnome-keyring-daemon on it. Start writes the configuration, starts
 * dbus-daemon and reads its address, and Environment hands that address to every later child. The
 * keyring daemon and the NameHasOwner polls therefore depend on the address being read first. The
 * destructor stops the keyring before the bus.
 */
#include "SecretService.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>

PrivateSecretService::~PrivateSecretService()
{
    for (QProcess* p : {&Keyring, &Bus})
        TestEnv::Stop(*p);
}

QProcessEnvironment PrivateSecretService::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Address);
    env.insert(QStringLiteral("HOME"), Dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
    return env;
}

QString PrivateSecretService::KeyringDir() const
{
    return Dir.filePath(QStringLiteral("data/keyrings"));
}

bool PrivateSecretService::ServiceOwned(const QString& name) const
{
    QProcess ask;
    ask.setProcessEnvironment(Environment());
    ask.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                            QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
    // The name counts as owned only when dbus-send finishes within five seconds, exits with 0 and
    // prints a true reply. Any other outcome, including dbus-send failing to start, gives false.
    return ask.waitForFinished(5000) && ask.exitCode() == 0 && ask.readAllStandardOutput().contains("boolean true");
}

bool PrivateSecretService::Start(bool withSecrets)
{
    if (!Dir.isValid())
        return FError = QStringLiteral("no temporary folder"), false;
    for (const char* sub : {"home", "run", "data", "config"})
        QDir(Dir.path()).mkpath(QLatin1String(sub));
    // The runtime folder is made owner-only, the mode the XDG base directory rules ask for
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(Dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString config = Dir.filePath(QStringLiteral("bus.conf"));
    QFile conf(config);
    if (!conf.open(QIODevice::WriteOnly))
        return FError = QStringLiteral("cannot write ") + config, false;
    // The policy lets every connection send to, own and eavesdrop on any name. The daemon creates
    // its socket inside the run folder.
    conf.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(Dir.filePath(QStringLiteral("run")))
                   .toUtf8());
    conf.close();
    Bus.setProcessChannelMode(QProcess::SeparateChannels);
    Bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    // The daemon prints its address as one line once it listens. Ten seconds without a full line
    // counts as failure, and its error output is given as the reason.
    if (!Bus.waitForStarted(5000) || !TestEnv::WaitFor([&] { return Bus.canReadLine(); }, 10000))
        return FError = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(Bus.readAllStandardError()), false;
    // Stored before the keyring starts, because Environment hands this address to the keyring
    // daemon.
    Address = QString::fromUtf8(Bus.readLine().trimmed());
    if (!withSecrets)
        return true;
    // The daemon takes the login keyring's password on its input and unlocks (or makes) it.
    Keyring.setProcessEnvironment(Environment());
    Keyring.setProcessChannelMode(QProcess::MergedChannels);
    Keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                                                          QStringLiteral("--foreground")});
    if (!Keyring.waitForStarted(5000))
        return FError = QStringLiteral("gnome-keyring-daemon did not start"), false;
    Keyring.write("keyring-password");
    // Closing input gives the daemon end of input after the password, so it does not wait for
    // more.
    Keyring.closeWriteChannel();
    // Each poll starts a dbus-send through ServiceOwned, so a slow keyring costs several short
    // child processes.
    if (!TestEnv::WaitFor([&] { return ServiceOwned(QStringLiteral("org.freedesktop.secrets")); }, 15000))
        return FError = QStringLiteral("no Secret Service on the bus: ") + QString::fromLocal8Bit(Keyring.readAll()), false;
    return true;
}
