// The demo label site: serves a content folder on 127.0.0.1 as the label's web site (lists,
// tracks, banners, pages, ICY stations) and, on request, an SNTP server. The tests use it as
// their loopback server. Prints one line "demo-site ready http=PORT sntp=PORT" when listening.
#include "SiteServer.h"
#include "SntpResponder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// The parent holds our stdin open; when it goes away (even by a crash) we see EOF and end.
void QuitOnStdinEof()
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            notifier->setEnabled(false);
            QCoreApplication::quit();
        }
    });
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Demo label site: HTTP/ICY on 127.0.0.1, optional SNTP.");
    p.addHelpOption();
    p.addOptions({
        {"root", "Content folder to serve.", "dir"},
        {"port", "HTTP port (0: any free port).", "port", "0"},
        {"sntp-port", "Also answer SNTP on this UDP port (0: any free port).", "port"},
        {"sntp-next-hour-in", "Shift SNTP time so its next full hour starts this many seconds from now.", "s"},
        {"sntp-offset-ms", "Shift SNTP time by this many milliseconds.", "ms"},
        {"sntp-fault", "SNTP fault: drop, short, zero, kod, mode, origin, unsync, version, delay=MS.", "fault"},
        {"quit-on-stdin-eof", "End when standard input closes."},
        {"log-requests", "Print every request on standard error."},
    });
    p.process(app);
    const QString root = p.value("root");
    if (root.isEmpty() || !QDir(root).exists()) {
        std::fprintf(stderr, "demo-site: --root must name an existing folder\n");
        return 2;
    }
    SiteServer site(root);
    if (!site.listen(QHostAddress(QHostAddress::LocalHost), quint16(p.value("port").toUInt()))) {
        std::fprintf(stderr, "demo-site: cannot listen: %s\n", qPrintable(site.errorString()));
        return 1;
    }
    SntpResponder sntp;
    if (p.isSet("sntp-port")) {
        if (!sntp.Listen(quint16(p.value("sntp-port").toUInt()))) {
            std::fprintf(stderr, "demo-site: cannot bind the SNTP port\n");
            return 1;
        }
        if (p.isSet("sntp-offset-ms"))
            sntp.SetOffsetMs(p.value("sntp-offset-ms").toLongLong());
        if (p.isSet("sntp-next-hour-in"))
            sntp.SetNextHourIn(p.value("sntp-next-hour-in").toLongLong());
        if (p.isSet("sntp-fault") && !sntp.SetFault(p.value("sntp-fault").toUtf8())) {
            std::fprintf(stderr, "demo-site: unknown SNTP fault\n");
            return 2;
        }
        site.SetSntp(&sntp);
        sntp.SetOnQuery([&site] { site.AddLog("SNTP"); });
    }
    site.SetEcho(p.isSet("log-requests"));
    // SIGTERM and SIGINT end the process at once: there is nothing to save.
    std::signal(SIGPIPE, SIG_IGN);
    if (p.isSet("quit-on-stdin-eof"))
        QuitOnStdinEof();
    std::printf("demo-site ready http=%u sntp=%u\n", site.serverPort(), p.isSet("sntp-port") ? sntp.Port() : 0u);
    std::fflush(stdout);
    return app.exec();
}
