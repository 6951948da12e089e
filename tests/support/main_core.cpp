// Test main for layers without widgets: a QCoreApplication so queued calls and sockets work.
#include <QCoreApplication>
#include <gmock/gmock.h>

#include "ChildProcesses.h"

int main(int argc, char** argv)
{
    TestEnv::LetQtStartChildProcesses();
    // The real audio layer, paced in real time by SDL's silent driver, unless a test asks for another.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
