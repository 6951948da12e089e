/*
 * Deletes the private setup folders left by earlier updates, testing each entry of `folder` by
 * name, type, owner and age before removing it recursively.
 */
#include "SetupLeftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

int RemoveOldSetupFolders(const QString& folder, const QDateTime& olderThan)
{
    // The pattern QTemporaryDir fills in for ".ovs-XXXXXX".
    static const QRegularExpression name(QStringLiteral("^\\.ovs-[A-Za-z0-9]{6}$"));
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    int removed = 0;
    for (const QFileInfo& entry : entries) {
        if (!name.match(entry.fileName()).hasMatch() || entry.isSymLink())
            continue;
        // The time test is strict: a folder last changed exactly at `olderThan` is kept.
        if (entry.ownerId() != ::getuid() || !(entry.lastModified() < olderThan))
            continue;
        // A folder that could not be removed completely is not counted.
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}
