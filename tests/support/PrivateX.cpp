#include "PrivateX.h"

#include "TestEnv.h"

PrivateX::~PrivateX()
{
    TestEnv::Stop(FServer);
}

bool PrivateX::Start(int width, int height)
{
    // -displayfd: the server takes a free display and writes its number once it listens.
    FServer.start(QStringLiteral("Xvfb"), { "-displayfd", "1", "-screen", "0",
                                            QStringLiteral("%1x%2x24").arg(width).arg(height), "-nolisten", "tcp" });
    if (!FServer.waitForStarted(3000) || !TestEnv::WaitFor([&] { return FServer.canReadLine(); }, 10000))
        return false;
    const QByteArray number = FServer.readLine().trimmed();
    if (!number.isEmpty())
        FDisplay = ":" + QString::fromLatin1(number);
    return !FDisplay.isEmpty();
}
