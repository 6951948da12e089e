// How long the UI thread stops turning while slow work happens elsewhere: a 1 ms timer on the UI
// thread records the longest gap between its ticks (goal: no gap over 16 ms, one frame at 60 Hz).
//   (b) a 100 MB setup copied and checked against its signature
//   (c) a NetworkManager that never answers, asked like the idle handler asks
//   (d) a 4096 x 4096 banner downloaded and decoded
// The 100 000-track list refresh is measured by merge_bench.
#include "../tests/support/DemoSite.h"
#include "../tests/support/FakeNetworkManager.h"
#include "../tests/support/StallProbe.h"
#include "../tests/update/TestPki.h"
#include "content/BannerPicture.h"
#include "content/TLoader.h"
#include "platform/Connectivity.h"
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
    std::printf("  %-48s longest UI gap %6.1f ms (goal <= %.0f ms) %s%s\n", what, gap, Goal,
                gap <= Goal ? "OK" : "MISSED", finished ? "" : " (did not finish)");
    return gap;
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
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("stall_bench: longest gap of a 1 ms UI timer\n");
    SetupCheck();
    SilentNetworkManager();
    BigBanner();
    return 0;
}
