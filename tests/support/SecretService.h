#pragma once
// A private D-Bus session bus in a temporary folder, optionally with a Secret Service of its own
// (gnome-keyring-daemon, its login keyring unlocked). Programs started with Environment() store
// and read passwords there and never touch the user's keyring. The bus has no service files, so
// nothing else is started on it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class PrivateSecretService
{
public:
    PrivateSecretService() = default;
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;
    ~PrivateSecretService();

    // Starts the bus, and with `withSecrets` the keyring daemon; false with Error() on failure.
    bool Start(bool withSecrets);
    QString Error() const { return FError; }
    // The system environment with this bus as the session bus and private home and data folders.
    QProcessEnvironment Environment() const;
    // The folder of the keyring files.
    QString KeyringDir() const;

private:
    bool ServiceOwned(const QString& name) const;

    QTemporaryDir Dir;
    QProcess Bus, Keyring;
    QString Address, FError;
};
