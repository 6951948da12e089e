/*
 * Starts the recording server as a child process of the bus and turns what it prints into JSON
 * objects. Start waits for its READY line and then clears the output, so Calls sees only the lines
 * printed after it.
 */
#include "NotifyRecorder.h"

#include "SessionBus.h"
#include "TestEnv.h"

#include <QJsonDocument>
#include <QProcess>

bool NotifyRecorder::Start(SessionBus& bus)
{
    FServer = bus.Start(QStringLiteral("/usr/bin/python3"), {TestEnv::SourceDir() + "/tests/support/NotifyServer.py"});
    if (!FServer) {
        FError = QStringLiteral("the notification server did not start");
        return false;
    }
    // The wait ends when READY appears or when the server exits, so an early crash does not cost
    // the full fifteen seconds.
    TestEnv::WaitFor([&] {
        FOut += FServer->readAllStandardOutput();
        return FOut.contains("READY\n") || FServer->state() == QProcess::NotRunning;
    }, 15000);
    if (!FOut.contains("READY\n")) {
        FError = QString::fromUtf8(FServer->readAllStandardError());
        return false;
    }
    FOut.clear();
    return true;
}

QList<QJsonObject> NotifyRecorder::Calls()
{
    // Output is only appended, never consumed, so each call returns every line so far.
    FOut += FServer ? FServer->readAllStandardOutput() : QByteArray();
    QList<QJsonObject> calls;
    for (const QByteArray& line : FOut.split('\n'))
        if (!line.isEmpty())
            calls << QJsonDocument::fromJson(line).object();
    return calls;
}
