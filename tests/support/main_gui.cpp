// Test main for layers with widgets: a QApplication (offscreen unless a display is asked for).
#include <QApplication>
#include <gmock/gmock.h>

#include "ChildProcesses.h"

int main(int argc, char** argv)
{
    TestEnv::LetQtStartChildProcesses();
    // The real audio layer, paced in real time by SDL's silent driver, unless a test asks for another.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
