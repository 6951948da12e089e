/*
 * Runs the Python SMTP test server as a child process. It reads the port from the server's first
 * output line and reads each received message as one JSON line, then ends the server by closing
 * its input.
 */
#include "Aiosmtpd.h"

#include "Require.h"
#include "TestEnv.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace {
const char* const kPython = "/usr/bin/python3";
}

AiosmtpdServer::~AiosmtpdServer()
{
    // If the script has not ended within 5 s it is killed.
    Process.closeWriteChannel();   // the script ends when its input closes
    if (Process.state() != QProcess::NotRunning && !Process.waitForFinished(5000)) {
        Process.kill();
        Process.waitForFinished(1000);
    }
}

bool AiosmtpdServer::Installed()
{
    return QFileInfo::exists(QLatin1String(kPython)) && TestEnv::HavePythonModule(QStringLiteral("aiosmtpd"));
}

quint16 AiosmtpdServer::Start(const QString& user, const QString& password, const QStringList& extra)
{
    const QString script = TestEnv::SourceDir() + "/tests/support/SmtpAuthServer.py";
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(QLatin1String(kPython), QStringList{script, "--user", user, "--password", password} + extra);
    if (!Process.waitForStarted(5000))
        return 0;
    // The script's first line is expected to be "PORT <n>"; anything else, or nothing within 10 s,
    // makes Start return 0.
    TestEnv::WaitFor([&] { return Process.canReadLine(); }, 10000);
    const QByteArray line = Process.readLine().trimmed();
    return line.startsWith("PORT ") ? quint16(line.mid(5).toUInt()) : 0;
}

QJsonObject AiosmtpdServer::NextMessage(int ms)
{
    TestEnv::WaitFor([&] { return Process.canReadLine(); }, ms);
    // On timeout the read gives an empty line, which parses to an empty object.
    return QJsonDocument::fromJson(Process.readLine()).object();
}
