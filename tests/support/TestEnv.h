#pragma once
// Where the tests find the trees, the program folder and the fixtures.
#include <QEventLoop>
#include <QProcess>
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
QString SourceDir();
QString BuildDir();
QString ProgramDir();
QString DataDir();

// Runs the event loop until `done` holds or `ms` milliseconds pass; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int ms);

// Ends a child the test started: asked to end (SIGTERM), killed when it has not within
// `graceMs`. Nothing when it is not running.
void Stop(QProcess& process, int graceMs = 3000);

// How many times slower code runs in this build: a bound on how long something may take (a quit,
// an audio callback) is multiplied by it, so a sanitizer build checks the same thing without
// failing on its own overhead.
constexpr int Slowdown()
{
#if defined(__SANITIZE_THREAD__)
    return 5;
#elif defined(__SANITIZE_ADDRESS__)
    return 2;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return 5;
#elif __has_feature(address_sanitizer)
    return 2;
#else
    return 1;
#endif
#else
    return 1;
#endif
}
}
