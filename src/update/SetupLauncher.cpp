#include "SetupLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {
constexpr qint64 kCopyChunk = 1 << 20;

// Copies `from` into the new file `to`, readable, writable and executable by the owner only.
bool CopyPrivately(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return out.flush() && in.error() == QFileDevice::NoError;
}
}

TSetupStart StartVerifiedSetup(const QString& setupFile, const QString& signatureFile,
                               const TSetupTrust& trust, const std::function<void()>& afterCheck)
{
    const QFileInfo setup(setupFile);
    QTemporaryDir privateDir(setup.absolutePath() + QStringLiteral("/.ovs-XXXXXX"));
    const QString copy = privateDir.filePath(setup.fileName());
    const bool verified = privateDir.isValid() && CopyPrivately(setupFile, copy)
        && VerifySetupSignature(copy, signatureFile, trust);
    if (!verified) {
        QFile::remove(setupFile);
        QFile::remove(signatureFile);
        return TSetupStart::NotVerified;  // privateDir removes itself with the copy
    }
    if (afterCheck)
        afterCheck();
    if (!QProcess::startDetached(copy, {}))
        return TSetupStart::NotStarted;
    privateDir.setAutoRemove(false);  // the setup runs from there
    return TSetupStart::Started;
}
