#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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
