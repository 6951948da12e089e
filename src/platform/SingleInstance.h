#pragma once
// The single-instance guard: a lock file named `name` in the per-user runtime folder.
#include <QLockFile>
#include <QString>
#include <memory>

class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    // Takes the lock, or reports that another live copy holds it. A lock left behind by a copy
    // that is no longer running is taken over. The lock is held until this object dies.
    bool TryAcquire();
    QString LockPath() const { return FPath; }

private:
    QString FPath;
    std::unique_ptr<QLockFile> FLock;
};
