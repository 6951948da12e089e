#pragma once
// The recording notification server (NotifyServer.py) on a test's private session bus: it owns
// org.freedesktop.Notifications and prints every call it takes as one JSON object a line.
//
//   NotifyRecorder notices;
//   ASSERT_TRUE(notices.Start(bus)) << notices.Error().toStdString();
//   ... TestEnv::WaitFor([&] { return notices.Calls().size() >= 2; }, 10000);
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class QProcess;
class SessionBus;

class NotifyRecorder {
public:
    // Starts the server on `bus` and waits until it serves; false with Error() when it cannot.
    bool Start(SessionBus& bus);
    // Every call recorded so far, oldest first.
    QList<QJsonObject> Calls();
    QString Error() const { return FError; }

private:
    QProcess* FServer = nullptr;   // owned by the bus
    QByteArray FOut;
    QString FError;
};
