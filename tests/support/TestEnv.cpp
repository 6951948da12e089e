#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// The trees are compiled into this file only, so that the tests themselves compile the same in
// every checkout (the compiler cache then serves them across checkouts).
QString TestEnv::SourceDir() { return QStringLiteral(ORV_SOURCE_DIR); }
QString TestEnv::BuildDir() { return QStringLiteral(ORV_BUILD_DIR); }
QString TestEnv::ProgramDir() { return QStringLiteral(ORV_PROGRAM_DIR); }
QString TestEnv::DataDir() { return QStringLiteral(ORV_TEST_DATA); }

void TestEnv::Stop(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

bool TestEnv::WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
