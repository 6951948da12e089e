// The animations drawn straight into native windows on a real X server: the ticker's steps and
// the spectrum's frames reach the screen without a paint event of the toolkit, and what is on
// the screen then is the picture the widget itself paints. The X11 side runs this test program
// again as a child on a private Xvfb.
#include "app/TRealTimeMarquee.h"
#include "app/TTickerSteps.h"
#include "audio/TBassSimple.h"
#include "platform/NativeBlitter.h"
#include "support/PrivateX.h"
#include "support/Require.h"
#include "support/TestEnv.h"
#include "support/Wav.h"
#include "vis/TSpectrum.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

namespace {
constexpr const char* kChildVariable = "ORV_NATIVE_BLIT_CHILD";

struct PaintCounter : QObject {
    int paints = 0;
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// The pixels of `w`'s own native window as the X server holds them.
QImage OnScreen(QWidget* w)
{
    return w->screen()->grabWindow(w->winId(), 0, 0, w->width(), w->height()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage OwnPicture(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Lets the ticker run until it stands at `offset` or left of it, then stops it.
bool StepTo(TRealTimeMarquee* t, int offset)
{
    t->SetActive(true);
    const bool reached = TestEnv::WaitFor([&] { return t->Offset() <= offset; }, 10000);
    t->SetActive(false);
    return reached;
}

void TickerOnX11()
{
    ASSERT_TRUE(NativeBlitter::Possible());
    QWidget window;
    auto* frame = new QFrame(&window);
    frame->setGeometry(0, 0, 339, 25);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* ticker = new TRealTimeMarquee(frame);
    ticker->setGeometry(1, 1, 337, 23);
    auto* sibling = new QLabel(QStringLiteral("beside"), &window);
    sibling->setGeometry(0, 30, 100, 20);
    window.resize(339, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Long enough that the strip is rendered anew several times on the way.
    QString line;
    for (int i = 0; i < 40; ++i)
        line += QStringLiteral("<b>Новый альбом %1</b> <font color=red>уже</font> в продаже · ").arg(i);
    ticker->SetItemText(line);
    EXPECT_EQ(ticker->internalWinId(), 0u);  // no window of its own before it moves
    // The first step makes its window (painted through the toolkit once, when it appears).
    ASSERT_TRUE(StepTo(ticker, ticker->width() - 5));
    TestEnv::WaitFor([] { return false; }, 300);
    EXPECT_NE(ticker->internalWinId(), 0u);
    EXPECT_EQ(sibling->internalWinId(), 0u);  // the other children stay part of the main window
    struct Case { const char* what; int offset; };
    const int w = ticker->width();
    const Case cases[] = {
        { "text coming in at the right", w - 40 },
        { "text across the whole ticker", -500 },
        { "past the first strip", -3000 },
        { "end of the text leaving at the left", w - ticker->TextWidth() - 20 },
    };
    for (const Case& c : cases) {
        ticker->SetOffset(c.offset + 3);  // a jump is painted by the toolkit; the steps after it are not
        TestEnv::WaitFor([] { return false; }, 100);
        PaintCounter paints(ticker);
        ASSERT_TRUE(StepTo(ticker, c.offset)) << c.what;
        QApplication::processEvents();
        EXPECT_EQ(paints.paints, 0) << c.what;  // steps never went through a paint event
        EXPECT_EQ(OnScreen(ticker), OwnPicture(ticker)) << c.what << " at " << ticker->Offset();
    }
}

// The steps come from a thread of their own: they go on while the event loop is held up, and
// the strip that the text needs after it starts again from the right is made on the way.
void TickerStepsOffTheEventLoop()
{
    ASSERT_TRUE(NativeBlitter::Possible());
    QWidget window;
    auto* ticker = new TRealTimeMarquee(&window);
    ticker->setGeometry(1, 1, 337, 23);
    window.resize(339, 25);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString line;
    for (int i = 0; i < 30; ++i)
        line += QStringLiteral("<i>Концерт %1</i> <b>в субботу</b> · ").arg(i);
    ticker->SetItemText(line);
    ASSERT_TRUE(StepTo(ticker, ticker->width() - 5));  // its window is made on the way
    TestEnv::WaitFor([] { return false; }, 200);

    ticker->SetActive(true);
    TestEnv::WaitFor([] { return false; }, 100);
    QElapsedTimer held;
    held.start();
    const int before = ticker->Offset();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the event loop stands still
    const int moved = before - ticker->Offset();
    const qint64 heldMs = held.elapsed();
    EXPECT_GE(moved, 5);  // 20 steps at the pace; fewer on a busy machine, none from the loop
    EXPECT_LE(moved, heldMs / TTickerSteps::StepMs + 2);  // never faster than the pace

    // Near the end of the line: the text leaves, comes in again from the right and needs the
    // strip of its first columns, which the thread asks for while it runs.
    ticker->SetActive(false);
    ticker->SetOffset(-ticker->TextWidth() + 5);
    TestEnv::WaitFor([] { return false; }, 100);
    PaintCounter paints(ticker);
    ticker->SetActive(true);
    const int w = ticker->width();
    ASSERT_TRUE(TestEnv::WaitFor([&] { const int o = ticker->Offset(); return o > 0 && o <= w - 40; }, 10000));
    ticker->SetActive(false);
    QApplication::processEvents();
    EXPECT_EQ(paints.paints, 0);
    EXPECT_EQ(OnScreen(ticker), OwnPicture(ticker)) << "at " << ticker->Offset();
}

void SpectrumOnX11()
{
    ASSERT_TRUE(NativeBlitter::Possible());
    QWidget window;
    auto* host = new QFrame(&window);
    host->setGeometry(0, 0, 200, 120);
    host->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QLabel(QStringLiteral("Pause"), host);
    panel->setGeometry(7, 22, 115, 68);
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TSpectrum sp(nullptr, panel, 30);
    std::array<float, SpectrumMath::kBins> m;
    m.fill(0.0f);
    EXPECT_EQ(panel->internalWinId(), 0u);
    sp.DrawMagnitudes(m.data(), panel, sp.DrawX, sp.DrawY);  // makes the panel's window
    EXPECT_NE(panel->internalWinId(), 0u);
    TestEnv::WaitFor([] { return false; }, 300);  // the new window's first exposure is painted
    const int before = sp.FramesShown();
    PaintCounter onPanel(panel), onHost(host);
    for (int frame = 0; frame < 5; ++frame) {
        for (int i = 0; i < SpectrumMath::kBins; ++i)
            m[i] = float(0.5 + 0.5 * std::sin(i * 0.1 + frame));
        sp.DrawMagnitudes(m.data(), panel, sp.DrawX, sp.DrawY);
        QApplication::processEvents();
        EXPECT_EQ(OnScreen(panel), sp.VisBuff) << "frame " << frame;
    }
    EXPECT_EQ(sp.FramesShown(), before + 5);
    EXPECT_EQ(onPanel.paints, 0);
    EXPECT_EQ(onHost.paints, 0);
    // The panel's own look comes back when it is repainted for any other reason.
    panel->repaint();
    QApplication::processEvents();
    EXPECT_EQ(OnScreen(panel), OwnPicture(panel));
    EXPECT_NE(OnScreen(panel), sp.VisBuff);
}

// While the player plays, the frames come from the frame thread: they go on while the event loop
// is held up, and what the panel shows is the frame, also after the panel repainted itself. The
// frames there draw only the bars that moved, straight into the panel's window: what they leave
// on the screen after any number of them is the whole frame.
void SpectrumFramesOffTheEventLoop()
{
    ASSERT_TRUE(NativeBlitter::Possible());
    // A 1 kHz tone swelling and fading twice a second: the bars move in every frame.
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("swell.wav"));
    std::vector<float> samples;
    for (int i = 0; i < 44100 * 10; ++i) {
        const double t = i / 44100.0;
        const float v = float(0.4 * (0.5 + 0.5 * std::sin(2 * M_PI * 2 * t)) * std::sin(2 * M_PI * 1000 * t));
        samples.push_back(v);
        samples.push_back(v);
    }
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Wav::FloatStereo(samples, 44100));
    file.close();

    QWidget window;
    auto* panel = new QLabel(QStringLiteral("Выберите трек"), &window);
    panel->setGeometry(7, 22, 115, 68);
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TBassSimple player(nullptr);
    TSpectrum sp(&player, panel, 30);
    sp.SetMainWindowLook(panel->width());
    player.Play(tone);
    ASSERT_EQ(player.Status(), 1);
    sp.StartDraw();
    // The first frames make the panel's window; from then on they are drawn on the frame thread.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return sp.FramesOnThread(); }, 5000));
    EXPECT_FALSE(sp.Timer->isActive());
    TestEnv::WaitFor([] { return false; }, 200);

    PaintCounter paints(panel);
    QElapsedTimer held;
    held.start();
    const int before = sp.FramesShown();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the event loop stands still
    const int shown = sp.FramesShown() - before;
    EXPECT_GE(shown, 4);  // 13 at the pace; fewer on a busy machine, none from the loop
    EXPECT_LE(shown, held.elapsed() / 30 + 2);

    struct Case { const char* what; std::function<void()> before; };
    const Case cases[] = {
        { "frames alone", [] {} },
        { "after the panel painted its own look", [&] { panel->repaint(); } },
        { "frames alone, again", [] {} },
        { "after the panel was hidden and shown", [&] { panel->hide(); panel->show(); } },
        { "frames alone, once more", [] {} },
    };
    for (const Case& c : cases) {
        player.Play();
        c.before();
        TestEnv::WaitFor([] { return false; }, 300);
        EXPECT_TRUE(sp.FramesOnThread()) << c.what;
        player.Pause();  // the last frame stays
        TestEnv::WaitFor([] { return false; }, 150);
        EXPECT_EQ(OnScreen(panel), sp.ShownFrame()) << c.what;
    }
    EXPECT_EQ(paints.paints, 2);  // the two asked for: no frame went through a paint event
    sp.StopDraw();
    EXPECT_FALSE(sp.FramesOnThread());
    player.Stop();
}

int RunChild(const QString& display, const char* test, QString* output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    env.insert(kChildVariable, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=NativeBlitter.%1").arg(test) });
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(1000);
    }
    *output = QString::fromLocal8Bit(child.readAll());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

void OnX11(const char* test, void (*check)())
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        check();
        return;
    }
    ORV_REQUIRE_PROGRAM("Xvfb");
    PrivateX x;
    ASSERT_TRUE(x.Start(800, 600));
    QString out;
    EXPECT_EQ(RunChild(x.Display(), test, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
}  // namespace

TEST(NativeBlitter, TickerStepsGoStraightToItsWindowAndShowWhatItPaints)
{
    OnX11("TickerStepsGoStraightToItsWindowAndShowWhatItPaints", TickerOnX11);
}

TEST(NativeBlitter, TickerStepsGoOnWhileTheEventLoopIsHeldUp)
{
    OnX11("TickerStepsGoOnWhileTheEventLoopIsHeldUp", TickerStepsOffTheEventLoop);
}

TEST(NativeBlitter, SpectrumFramesGoStraightToThePanelsWindow)
{
    OnX11("SpectrumFramesGoStraightToThePanelsWindow", SpectrumOnX11);
}

TEST(NativeBlitter, SpectrumFramesGoOnWhileTheEventLoopIsHeldUp)
{
    OnX11("SpectrumFramesGoOnWhileTheEventLoopIsHeldUp", SpectrumFramesOffTheEventLoop);
}

TEST(NativeBlitter, NotUsedWithoutAnXServer)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return;
    // The tests' own platform (offscreen): the widgets stay ordinary ones painted by the toolkit.
    EXPECT_FALSE(NativeBlitter::Possible());
    TRealTimeMarquee ticker;
    EXPECT_FALSE(ticker.testAttribute(Qt::WA_NativeWindow));
}
