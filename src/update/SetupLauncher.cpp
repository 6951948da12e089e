/*
 * Runs a downloaded setup only from a private copy that passed the signature check. CheckSetup
 * copies it into a fresh QTemporaryDir beside it and verifies that copy; StartCheckedSetup
 * launches the copy and keeps the folder; StartVerifiedSetup chains the two.
 * CheckSetupInBackground runs CheckSetup on a QThread of its own and delivers the result on the
 * context's thread once that thread has finished.
 */
#include "SetupLauncher.h"

#include "platform/ThreadHandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QCoreApplication>

namespace {
constexpr qint64 kCopyChunk = 1 << 20;

// Copies `from` into the new file `to`, readable, writable and executable by the owner only.
bool CopyPrivately(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // NewOnly makes the open fail when `to` already exists, so the copy is not written into a file
    // that was placed there beforehand.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunk);
        // An empty read without error writes nothing and the loop ends at atEnd; an empty read
        // with an error stops the copy.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return out.flush() && in.error() == QFileDevice::NoError;
}
}

TCheckedSetup CheckSetup(const QString& setupFile, const QString& signatureFile, const TSetupTrust& trust)
{
    const QFileInfo setup(setupFile);
    TCheckedSetup out;
    out.Dir = std::make_shared<QTemporaryDir>(setup.absolutePath() + QStringLiteral("/.ovs-XXXXXX"));
    out.Copy = out.Dir->filePath(setup.fileName());
    // Each step runs only when the previous one succeeded; a temporary folder that could not be
    // made fails the check.
    out.Verified = out.Dir->isValid() && CopyPrivately(setupFile, out.Copy)
        && VerifySetupSignature(out.Copy, signatureFile, trust);
    if (!out.Verified) {
        // Whichever step failed, the downloaded setup and its signature are deleted too.
        QFile::remove(setupFile);
        QFile::remove(signatureFile);
        out.Dir.reset();  // removes itself with the copy
    }
    return out;
}

TSetupStart StartCheckedSetup(TCheckedSetup& setup)
{
    if (!setup.Verified || !setup.Dir)
        return TSetupStart::NotVerified;
    // When the start fails, autoremove stays on, so the folder and copy go with the last
    // TCheckedSetup.
    if (!QProcess::startDetached(setup.Copy, {}))
        return TSetupStart::NotStarted;
    setup.Dir->setAutoRemove(false);  // the setup runs from there
    return TSetupStart::Started;
}

TSetupStart StartVerifiedSetup(const QString& setupFile, const QString& signatureFile,
                               const TSetupTrust& trust, const std::function<void()>& afterCheck)
{
    TCheckedSetup setup = CheckSetup(setupFile, signatureFile, trust);
    if (!setup.Verified)
        return TSetupStart::NotVerified;
    if (afterCheck)
        afterCheck();
    return StartCheckedSetup(setup);
}

void CheckSetupInBackground(const QString& setupFile, const QString& signatureFile, const TSetupTrust& trust,
                            QObject* context, std::function<void(TCheckedSetup)> done)
{
    // The result sits in a shared block held by both lambdas, so it lives until both the thread's
    // task and the finished handler are done with it.
    auto result = std::make_shared<TCheckedSetup>();
    QThread* thread = QThread::create([=] {
        *result = CheckSetup(setupFile, signatureFile, trust);
        // Pairs with the Acquire in the finished handler, showing ThreadSanitizer that the result
        // was written before it is read.
        ThreadHandOver::Release(result.get());
    });
    // The answer is delivered from the thread's end, on the context's thread; a context destroyed
    // meanwhile takes the connection with it.
    QObject::connect(thread, &QThread::finished, context, [result, done = std::move(done)] {
        ThreadHandOver::Acquire(result.get());
        done(*result);
    });
    // The QThread deletes itself after finishing, through its owning thread's event loop.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, thread,
                         [thread] { thread->wait(); });
    thread->start();
}
