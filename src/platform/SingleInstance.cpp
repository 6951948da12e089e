#include "SingleInstance.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& name)
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath() + QStringLiteral("/orvanta-%1").arg(getuid());
    QDir().mkpath(dir);
    FPath = dir + QLatin1Char('/') + name;
    FLock = std::make_unique<QLockFile>(FPath);
    // Only a lock whose process has gone is stale, however long the first copy runs.
    FLock->setStaleLockTime(0);
}

bool SingleInstance::TryAcquire()
{
    if (FLock->tryLock(0))
        return true;
    if (FLock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, app;
        // A crashed copy leaves its lock file; take it over when its process has gone.
        if (FLock->getLockInfo(&pid, &host, &app) && pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            FLock->removeStaleLockFile();
            return FLock->tryLock(0);
        }
    }
    return false;
}
