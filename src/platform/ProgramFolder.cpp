/*
 * Decides where the program's data files live: an override if one is set, else the executable's
 * folder when it is writable, else the per-user data folder, which is first seeded with the
 * shipped files.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString& Override()
{
    // Empty means no override; it is checked on each call, so setting it later takes effect.
    static QString dir;
    return dir;
}

// Copies the shipped files that the program reads into the per-user folder the first time.
void SeedFrom(const QString& from, const QString& to)
{
    for (const char* n : { "playlist.xml", "radio.xml", "ads.xml", "options.ini" }) {
        const QString src = from + QLatin1Char('/') + QLatin1String(n);
        const QString dst = to + QLatin1Char('/') + QLatin1String(n);
        // Existing user files are never overwritten, and a missing source is skipped.
        if (!QFileInfo::exists(dst) && QFileInfo::exists(src))
            QFile::copy(src, dst);
    }
}
}

QString ProgramFolder::Path()
{
    if (!Override().isEmpty())
        return Override();
    // Computed once per process, so the folder chosen on the first call stays for the whole run.
    static const QString path = [] {
        const QString exeDir = QCoreApplication::applicationDirPath();
        return Choose(exeDir, QFileInfo(exeDir).isWritable(),
                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }();
    return path;
}

QString ProgramFolder::Choose(const QString& exeDir, bool exeDirWritable, const QString& dataDir)
{
    // Falls back to the executable's folder when the data folder is unknown or cannot be created.
    if (exeDirWritable || dataDir.isEmpty() || !QDir().mkpath(dataDir))
        return exeDir;
    SeedFrom(exeDir, dataDir);
    return dataDir;
}

QString ProgramFolder::File(const QString& name)
{
    return Path() + QLatin1Char('/') + name;
}

void ProgramFolder::SetOverride(const QString& dir)
{
    Override() = dir;
}
