// How long the UI thread stops turning while slow work happens elsewhere: a 1 ms timer on the UI
// thread records the longest gap between its ticks (goal: no gap over 16 ms, one frame at 60 Hz).
//   (s) the main window starting with 100 000 saved tracks (read on a worker while it shows)
//   (a) the main window refreshing its 100 000-track list from the demo site, 10 new tracks at the
//       top (download, read and merge on the worker, the swap, the news window, the stamp)
//   (b) a 100 MB setup copied and checked against its signature
//   (c) a NetworkManager that never answers, asked like the idle handler asks
//   (d) a 4096 x 4096 banner downloaded and decoded
// Each line also gives the UI thread's own processor time within its longest gap: on a busy machine
// a gap also holds the time the thread waited for a processor, and the line "nothing to do" shows
// what the machine alone costs the same timer.
#include "../tests/support/DemoSite.h"
#include "../tests/support/FakeNetworkManager.h"
#include "../tests/support/StallProbe.h"
#include "../tests/update/TestPki.h"
#include "app/TfMain.h"
#include "content/BannerPicture.h"
#include "content/TLoader.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "windows/Dialogs.h"
#include "windows/TfNews.h"
#include "update/SetupLauncher.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {
bool gTrace = false;

// ORV_STALL_TRACE names the cases to trace by letter ("a", "sa").
bool Traced(char c)
{
    return qEnvironmentVariable("ORV_STALL_TRACE").contains(QLatin1Char(c));
}

double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
constexpr double Goal = 16;

// Runs the event loop until `done` is called or `ms` pass; the probe measures meanwhile.
double Measure(const char* what, const std::function<void(std::function<void()> done)>& start, int ms = 60000)
{
    QEventLoop loop;
    StallProbe probe;
    bool finished = false;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    start([&] { finished = true; loop.quit(); });
    if (!finished)
        loop.exec();
    const double gap = probe.LongestGapMs();
    std::printf("  %-48s longest UI gap %6.1f ms (goal <= %.0f ms) %s, own processor time in it %5.1f ms%s\n", what,
                gap, Goal, gap <= Goal ? "OK" : "MISSED", probe.LongestBusyMs(), finished ? "" : " (did not finish)");
    return gap;
}

void Idle()
{
    Measure("nothing to do, 1 s", [](std::function<void()> done) { QTimer::singleShot(1000, done); });
}

QByteArray BigList(int count, int fresh)
{
    QByteArray p;
    p.reserve(count * 220);
    p += "<playlist>";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i < fresh ? 1000000 + i : i - fresh);
        p += "<item><song src=\"http://127.0.0.1:1/" + n + ".mp3\" track=\"Трек " + n + "\" duration=\"3:00\"/>"
            "<info artist=\"Исполнитель " + n + "\" album=\"Альбом\"/><itunes link=\"http://127.0.0.1:1/t/" + n
            + "\"/></item>\n";
    }
    return p + "</playlist>";
}

struct Online : IConnectivityProbe {
    bool IsOnline() override { return true; }
};

void ListRefresh()
{
    QTemporaryDir program, content;
    QByteArray radio = "<radio>";
    for (int h = 0; h < 24; ++h)
        radio += "<track url=\"http://127.0.0.1:1/s" + QByteArray::number(h) + "\" title=\"Station\" genre=\"Genre\" hour=\""
            + QByteArray::number(h) + "\"/>";
    radio += "</radio>";
    for (const char* prefix : { "", "ovres/" }) {
        const QString dir = *prefix ? content.path() : program.path();
        DemoSite::WriteFile(dir, prefix + QString("playlist.xml"), BigList(100000, 0));
        DemoSite::WriteFile(dir, prefix + QString("radio.xml"), radio);
        DemoSite::WriteFile(dir, prefix + QString("ads.xml"), "<ads/>");
    }
    DemoSite site(content.path());
    ProgramFolder::SetOverride(program.path());
    SetConnectivityProbe(std::make_shared<Online>());
    QStringList boxes;
    Dialogs::SetSink([&](Dialogs::Kind, const QString&, const QString& text) { boxes << text; });
    InstallSettings settings;
    settings.SiteUrl = site.BaseUrl();
    {
        // Start-up: the window is built (its own processor time) and shown, the saved list is read
        // on a worker meanwhile, and put in place; the longest gap after the building.
        const double built = ThreadCpuMs();
        TfMain w(settings);
        const double building = ThreadCpuMs() - built;
        w.show();
        gTrace = Traced('s');
        Measure("(s) start-up, 100 000 saved tracks read and shown", [&w](std::function<void()> done) {
            QTimer* poll = new QTimer(&w);
            QObject::connect(poll, &QTimer::timeout, [&w, poll, done] {
                if (w.ListsRead()) {
                    poll->deleteLater();
                    QTimer::singleShot(100, done);
                }
            });
            poll->start(5);
        });
        gTrace = false;
        std::printf("      (building the window took %.1f ms of the UI thread's processor time)\n", building);
        // Runs a refresh, until it has ended and the window has had time to lay out and paint.
        const auto refresh = [&w](bool start) {
            return [&w, start](std::function<void()> done) {
                if (start)
                    w.StartRefresh();
                QTimer* poll = new QTimer(&w);
                QObject::connect(poll, &QTimer::timeout, [&w, poll, done] {
                    if (w.ListsRead() && !w.RefreshRunning()) {
                        poll->deleteLater();
                        QTimer::singleShot(100, done);
                    }
                });
                poll->start(5);
            };
        };
        {
            QEventLoop settle;  // the start-up refresh and the first paint, not measured
            refresh(false)([&settle] { settle.quit(); });
            settle.exec();
        }
        DemoSite::WriteFile(content.path(), "ovres/playlist.xml", BigList(100010, 10));
        gTrace = Traced('a');
        Measure("(a) 100 000-track refresh bringing 10 new tracks", refresh(true));
        gTrace = false;
        Measure("    the same refresh again, nothing new", refresh(true));
        if (!boxes.isEmpty())
            std::printf("  (message boxes: %s)\n", qPrintable(boxes.join(" | ")));
    }
    delete fNews;
    ProgramFolder::SetOverride({});
    SetConnectivityProbe(nullptr);
    Dialogs::SetSink({});
}

void SetupCheck()
{
    TestPki pki;
    QTemporaryDir dir;
    const QString setup = dir.filePath("ovs.exe");
    QFile f(setup);
    f.open(QIODevice::WriteOnly);
    const QByteArray block(1 << 20, 's');
    for (int i = 0; i < 100; ++i)
        f.write(block);
    f.close();
    if (!pki.Ok || !pki.Sign(setup, setup + ".p7s", TestPki::Good)) {
        std::printf("  setup check: could not sign the test setup\n");
        return;
    }
    Measure("(b) 100 MB setup copied and checked", [&](std::function<void()> done) {
        CheckSetupInBackground(setup, setup + ".p7s", { TestPki::Publisher, pki.CaFile() }, qApp,
                               [done](TCheckedSetup s) {
                                   if (!s.Verified)
                                       std::printf("  (the setup did not verify)\n");
                                   done();
                               });
    });
}

void SilentNetworkManager()
{
    PrivateBus bus;
    if (bus.Address.isEmpty()) {
        std::printf("  NetworkManager: dbus-daemon did not start\n");
        return;
    }
    QDBusConnection nmBus = bus.Connect("nm");
    FakeNetworkManager nm(-1);
    nmBus.registerVirtualObject(FakeNetworkManager::Path, &nm);
    nmBus.registerService(FakeNetworkManager::Service);
    SetConnectivityProbe(std::make_shared<NetworkManagerProbe>(bus.Connect("probe"), std::make_shared<RouteProbe>()));
    QTimer idle;  // the idle handler's question, four times a second
    QObject::connect(&idle, &QTimer::timeout, [] { IsConnectedToInternet(); });
    idle.start(250);
    Measure("(c) NetworkManager never answers, 3 s", [](std::function<void()> done) {
        IsConnectedToInternet();
        QTimer::singleShot(3000, done);
    });
    SetConnectivityProbe(nullptr);
}

void BigBanner()
{
    QTemporaryDir content, dir;
    QImage image(4096, 4096, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    DemoSite::WriteFile(content.path(), "banner.png", png);
    DemoSite site(content.path());
    auto picture = std::make_shared<BannerPicture>();
    Measure("(d) 4096 x 4096 banner downloaded and decoded", [&](std::function<void()> done) {
        auto* l = new TLoader;
        l->URLFile = site.Url("/banner.png");
        l->LocalFile = dir.filePath("banner.pic");
        l->Limits.MaxBodyBytes = 64 << 20;
        DecodeOnWorker(*l, QSize(339, 176), picture);
        l->OnDownload = [done, picture](TLoader*) {
            // What the window then does on the UI thread: one small pixmap.
            QPixmap::fromImage(picture->Frames.value(0));
            done();
        };
        l->OnFailure = [done](TLoader* s) {
            std::printf("  (banner failed: %s)\n", qPrintable(s->ErrorText()));
            done();
        };
        l->start();
    });
}

// The cases ORV_STALL_TRACE names print every event that costs the UI thread more than 0.3 ms
// of processor time (nested ones indented, "type receiver time at clock-ms") and the probe's
// ticks between them: what lies in one gap and what the loop turned between.
int gDepth = 0;
class TracingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* o, QEvent* e) override
    {
        if (!gTrace)
            return QApplication::notify(o, e);
        const auto nameOf = [](const QObject* x) {
            return x->objectName().isEmpty() ? QString::fromLatin1(x->metaObject()->className()) : x->objectName();
        };
        const int type = e->type();
        const QString name = (o->parent() ? nameOf(o->parent()) + "/" : QString()) + nameOf(o);
        const double start = ThreadCpuMs();
        ++gDepth;
        const bool result = QApplication::notify(o, e);
        --gDepth;
        const double ms = ThreadCpuMs() - start;
        if (type == QEvent::Timer && name.endsWith(QLatin1String("/QTimer")) && ms < 0.3) {
            std::printf("%*s.\n", gDepth * 2, "");  // a tick of the probe (or another small timer)
        } else if (ms > 0.3) {
            timespec w {};
            clock_gettime(CLOCK_MONOTONIC, &w);
            std::printf("%*sevent %d %s %.2f ms at %.1f\n", gDepth * 2, "", type, qPrintable(name), ms,
                        (w.tv_sec % 1000) * 1e3 + w.tv_nsec / 1e6);
        }
        return result;
    }
};
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    TracingApp app(argc, argv);
    // Arguments pick cases by letter ("a", "bd"); none: all of them.
    const QString pick = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("abcd");
    std::printf("stall_bench: longest gap of a 1 ms UI timer\n");
    Idle();
    if (pick.contains('a'))
        ListRefresh();
    if (pick.contains('b'))
        SetupCheck();
    if (pick.contains('c'))
        SilentNetworkManager();
    if (pick.contains('d'))
        BigBanner();
    return 0;
}
