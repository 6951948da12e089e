#pragma once
// Where the tests find the trees, the program folder and the fixtures.
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace TestEnv {
inline QString SourceDir() { return QStringLiteral(ORV_SOURCE_DIR); }
inline QString BuildDir() { return QStringLiteral(ORV_BUILD_DIR); }
inline QString ProgramDir() { return QStringLiteral(ORV_PROGRAM_DIR); }
inline QString DataDir() { return QStringLiteral(ORV_TEST_DATA); }

// Runs the event loop until `done` holds or `ms` milliseconds pass; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int ms);
}
