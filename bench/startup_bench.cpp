// Start-up to first paint of the main window, and the memory it holds then.
//   startup_bench FOLDER   runs FormCreate on the lists in FOLDER (playlist.xml, radio.xml,
//                          ads.xml, options.ini) and prints the time from creating the window to
//                          its first paint, and the peak resident memory.
// Goals: 150 ms with the shipped lists, 1 s with 100 000 tracks, under 60 MB with the shipped lists.
#include "app/Startup.h"
#include "app/TfMain.h"
#include "content/InstallSettings.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {
struct Offline : IConnectivityProbe {
    bool IsOnline() override { return false; }  // no downloads while measuring
};

struct FirstPaint : QObject {
    QElapsedTimer* clock = nullptr;
    qint64 ms = -1;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && ms < 0) {
            ms = clock->elapsed();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(o, e);
    }
};

long PeakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench FOLDER\n");
        return 2;
    }
    ProgramFolder::SetOverride(QString::fromLocal8Bit(argv[1]));
    SetConnectivityProbe(std::make_shared<Offline>());
    QElapsedTimer clock;
    clock.start();
    FirstPaint probe;
    probe.clock = &clock;
    TfMain window(ReadInstallSettings());
    window.installEventFilter(&probe);
    window.show();
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("first paint %lld ms, peak resident %ld KiB\n", probe.ms, PeakResidentKb());
    return probe.ms < 0 ? 1 : 0;
}
