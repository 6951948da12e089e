// The spectrum widget from given magnitudes: defaults, gradient, bar layout, falling, styles,
// and what reaches the panel. The player's own FFT is covered by SpectrumPlayback_test.
#include "vis/TSpectrum.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

using SpectrumMath::kBins;

namespace {

constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kGrey = 0xff969696u;   // PeakColor 9868950
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff188408u;  // PenColor 558104

// The main window's panel and settings: 115 x 68 pixels, 24 bars of 5 pixels.
struct SpectrumFixture : ::testing::Test
{
    QLabel panel{QStringLiteral("Выберите трек")};
    std::unique_ptr<TSpectrum> sp;

    void SetUp() override
    {
        panel.resize(115, 68);
        panel.setAlignment(Qt::AlignCenter);
        sp = std::make_unique<TSpectrum>(nullptr, &panel, 30);
        sp->SetMainWindowLook(panel.width());
        sp->StartDraw();  // references := SpectrumReference x 0.7
        sp->StopDraw();
    }

    uint32_t Px(int x, int y) const { return sp->VisBuff.pixel(x, y); }

    // One frame in which the bins of bar `bar` (of 24, step 10) are at `level` times their
    // starting reference (SpectrumReference x 0.7); bar -1 is silence.
    void Frame(int bar, float level, QPaintDevice* target = nullptr)
    {
        std::array<float, kBins> m{};
        for (int j = bar * 10; j <= bar * 10 + 10 && bar >= 0; ++j)
            m[j] = SpectrumMath::SpectrumReference()[j] * 0.7f * level;
        sp->DrawMagnitudes(m.data(), target, sp->DrawX, sp->DrawY);
    }
};

}  // namespace

TEST_F(SpectrumFixture, DefaultsOfTheAnalyserAndTheMainWindowSettings)
{
    QLabel bare;
    bare.setFixedSize(40, 20);
    TSpectrum d(nullptr, &bare, 30);
    EXPECT_EQ(d.PenColor, 558104u);
    EXPECT_EQ(d.DrawType, 1);
    EXPECT_EQ(d.DrawX, 1);
    EXPECT_EQ(d.DrawY, 0);
    EXPECT_EQ(d.BkgColor, 0u);
    EXPECT_TRUE(d.FrmClear);
    EXPECT_FALSE(d.UseBkg);
    EXPECT_EQ(d.mnog, 1.0f);
    EXPECT_EQ(d.mnogMatrix, 0.8f);
    EXPECT_EQ(d.LineCount, 50);
    EXPECT_EQ(d.LineWidth, 3);
    EXPECT_TRUE(d.PeakShow);
    EXPECT_EQ(d.PeakFall, 0.7f);
    EXPECT_EQ(d.LineFall, 3.0f);
    EXPECT_EQ(d.PeakColor, 9868950u);
    EXPECT_EQ(d.PenColor2, 255u);
    EXPECT_EQ(d.PenCenter, 0.8f);
    EXPECT_EQ(d.VisBuff.size(), QSize(40, 20));
    EXPECT_EQ(d.BitmapSpectrum.size(), QSize(40, 20));
    EXPECT_FALSE(d.Timer->isActive());
    EXPECT_EQ(d.Timer->interval(), 30);
    for (int i = 0; i < kBins; ++i) {
        EXPECT_EQ(d.Reference(i), SpectrumMath::SpectrumReference()[i]);
        EXPECT_EQ(d.BarHeight(i), 0.0f);
        EXPECT_EQ(d.PeakHeight(i), 0.0f);
    }
    EXPECT_EQ(sp->LineCount, 24);  // 115 / 5 + 1
    EXPECT_EQ(sp->Width(), 115);
    EXPECT_EQ(sp->Height(), 68);
}

TEST_F(SpectrumFixture, GradientIsRedAtTheTopAndGreenFromEightyPercentDown)
{
    const QImage& g = sp->BitmapSpectrum;
    ASSERT_EQ(g.size(), QSize(115, 68));
    EXPECT_EQ(g.pixel(0, 0), kRed);
    EXPECT_EQ(g.pixel(114, 0), kRed);
    for (int y = 54; y < 68; ++y)  // round(68 x 0.8) = 54
        EXPECT_EQ(g.pixel(50, y), kGreen) << y;
    for (int y = 1; y < 54; ++y) {
        EXPECT_LE(qRed(g.pixel(7, y)), qRed(g.pixel(7, y - 1))) << y;
        EXPECT_GE(qGreen(g.pixel(7, y)), qGreen(g.pixel(7, y - 1))) << y;
        EXPECT_EQ(g.pixel(0, y), g.pixel(114, y)) << y;
    }
    EXPECT_NEAR(qRed(g.pixel(0, 53)), 24, 6);
}

TEST_F(SpectrumFixture, LineCountIsClampedAndStoredBack)
{
    for (auto [wanted, drawn] : {std::pair{2, 3}, std::pair{300, 255}, std::pair{24, 24}}) {
        sp->LineCount = wanted;
        Frame(-1, 0);
        EXPECT_EQ(sp->LineCount, drawn);
    }
}

TEST_F(SpectrumFixture, BarsStandSixPixelsApartWithAGap)
{
    sp->mnog = 1.0f;
    Frame(3, 1.0f);  // at the reference with gain 1: full height
    EXPECT_EQ(sp->BarHeight(3), 68.0f);
    // Bar 3 covers x = 19..23; bars 2 and 4 share a border bin with it and stand as high.
    for (int x = 19; x <= 23; ++x) {
        EXPECT_EQ(Px(x, 0), sp->BitmapSpectrum.pixel(x, 0)) << x;
        EXPECT_EQ(Px(x, 67), kGreen) << x;
    }
    EXPECT_EQ(Px(18, 30), kBlack);  // gaps between bars
    EXPECT_EQ(Px(24, 30), kBlack);
    EXPECT_EQ(Px(0, 30), kBlack);   // DrawX = 1
    EXPECT_EQ(Px(31, 67), kBlack);  // bar 5 is silent
}

TEST_F(SpectrumFixture, BarsAndPeaksFallEachFrameUntilZero)
{
    sp->mnog = 1.0f;
    Frame(5, 1.0f);
    const int x = 1 + 5 * 6;
    Frame(-1, 0);  // silence
    EXPECT_FLOAT_EQ(sp->BarHeight(5), 64.5f);
    EXPECT_NEAR(sp->PeakHeight(5), 67.3f, 1e-4);
    // Peak row 68 - 67 = 1 in grey; bar top 68 - round(64.5) = 4 (half to even).
    EXPECT_EQ(Px(x, 1), kGrey);
    EXPECT_EQ(Px(x + 4, 1), kGrey);
    EXPECT_EQ(Px(x + 5, 1), kBlack);  // end point of the marker excluded
    EXPECT_EQ(Px(x, 2), kBlack);
    EXPECT_EQ(Px(x, 3), kBlack);
    EXPECT_EQ(Px(x, 4), sp->BitmapSpectrum.pixel(x, 4));
    for (int i = 0; i < 100; ++i)
        Frame(-1, 0);
    EXPECT_EQ(sp->BarHeight(5), 0.0f);
    EXPECT_EQ(sp->PeakHeight(5), 0.0f);
    EXPECT_EQ(Px(x, 67), kBlack);
}

TEST_F(SpectrumFixture, SteadyLoudnessShowsMnogOver105OfTheHeight)
{
    for (int i = 0; i < 5; ++i)
        Frame(10, 3.0f);  // three times the reference: the reference rises to 1.05 x
    // round(68 x 0.9 / 1.05) = round(58.29) = 58
    EXPECT_EQ(sp->BarHeight(10), 58.0f);
    // A bin under its reference shows at loudness / reference x mnog.
    Frame(12, 0.5f);
    EXPECT_EQ(sp->BarHeight(12), 31.0f);  // round(68 x 0.45) = round(30.6)
}

TEST_F(SpectrumFixture, StartDrawResetsReferencesButKeepsHeights)
{
    Frame(2, 5.0f);
    const float raised = sp->Reference(25);
    const float height = sp->BarHeight(2);
    EXPECT_GT(raised, SpectrumMath::SpectrumReference()[25]);
    sp->StartDraw();
    EXPECT_FLOAT_EQ(sp->Reference(25), SpectrumMath::SpectrumReference()[25] * 0.7f);
    EXPECT_EQ(sp->BarHeight(2), height);
    EXPECT_TRUE(sp->Drawing());
    EXPECT_FALSE(sp->Timer->isActive());  // the panel was never shown: no ticks for nobody
    sp->StopDraw();
    EXPECT_FALSE(sp->Drawing());
}

TEST_F(SpectrumFixture, PeakOnTheBarTopIsCoveredByTheBar)
{
    Frame(0, 0.5f);
    const int top = 68 - int(sp->BarHeight(0));
    ASSERT_EQ(sp->PeakHeight(0), sp->BarHeight(0));
    EXPECT_EQ(Px(1, top), sp->BitmapSpectrum.pixel(1, top));
    EXPECT_NE(Px(1, top), kGrey);
    EXPECT_EQ(Px(1, top - 1), kBlack);
}

TEST_F(SpectrumFixture, StyleZeroDrawsOnePixelColumns)
{
    sp->DrawType = 0;
    sp->LineCount = 255;
    std::array<float, kBins> m{};
    m[40] = 10.0f;  // bars 39 and 40 (step 1) take bin 40
    sp->DrawMagnitudes(m.data(), nullptr, 1, 0);
    EXPECT_EQ(Px(40, 67), kGreen);  // x = 1 + 39
    EXPECT_EQ(Px(41, 67), kGreen);
    EXPECT_EQ(Px(39, 67), kBlack);
    EXPECT_EQ(Px(42, 67), kBlack);
}

TEST_F(SpectrumFixture, UnknownStyleDrawsNoBars)
{
    sp->DrawType = 7;
    Frame(3, 5.0f);
    for (int x = 0; x < 115; ++x)
        EXPECT_EQ(Px(x, 67), kBlack) << x;
    EXPECT_GT(sp->BarHeight(3), 0.0f);  // the heights still move
}

TEST_F(SpectrumFixture, BarsBeyondThePanelAreCutOff)
{
    sp->LineCount = 255;  // 255 x 6 pixels on a 115-pixel panel
    std::array<float, kBins> m;
    m.fill(100.0f);
    sp->DrawMagnitudes(m.data(), nullptr, sp->DrawX, 0);
    EXPECT_EQ(Px(109, 67), kGreen);  // bar 18 covers x = 109..113; bar 19 would start at 115
    EXPECT_EQ(Px(113, 67), kGreen);
    EXPECT_EQ(Px(114, 67), kBlack);
}

TEST_F(SpectrumFixture, BackgroundPictureFillsAClearedFrameAndStaysItsOwnSize)
{
    QImage picture(115, 68, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 200));
    sp->BkgColor = 0x00ff00;  // green in the Windows order
    sp->SetBackGround(true, picture);
    sp->SetWidth(130);  // the picture keeps its size
    EXPECT_EQ(panel.width(), 130);
    Frame(-1, 0);
    EXPECT_EQ(Px(10, 10), 0xff0000c8u);
    EXPECT_EQ(Px(125, 10), 0xff00ff00u);
    sp->UseBkg = false;
    sp->Clear();
    EXPECT_EQ(Px(10, 10), 0xff00ff00u);
}

TEST_F(SpectrumFixture, FrameReachesAnImageTargetInOneCopy)
{
    QImage target(115, 68, QImage::Format_RGB32);
    target.fill(Qt::white);
    const int before = sp->FramesShown();
    Frame(4, 2.0f, &target);
    EXPECT_EQ(sp->FramesShown(), before + 1);
    EXPECT_EQ(target, sp->VisBuff);
}

// What is on screen: the window's backing store, as the platform grabs it.
static QImage Grab(QWidget& panel)
{
    const QPoint at = panel.mapTo(panel.window(), QPoint(0, 0));
    return panel.screen()
        ->grabWindow(panel.window()->winId(), at.x(), at.y(), panel.width(), panel.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

TEST(SpectrumPanel, FrameGoesOntoThePanelUntilThePanelRepaintsItself)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QLabel(QStringLiteral("Pause"));
    panel->setFixedSize(115, 68);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(pal);
    layout->addWidget(panel);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TSpectrum sp(nullptr, panel, 30);
    std::array<float, kBins> m;
    m.fill(1.0f);
    sp.DrawMagnitudes(m.data(), panel, sp.DrawX, sp.DrawY);
    EXPECT_EQ(sp.FramesShown(), 1);
    EXPECT_EQ(Grab(*panel), sp.VisBuff);

    // The panel's own repaint (a caption change) shows the caption again.
    panel->repaint();
    const QImage own = Grab(*panel);
    EXPECT_EQ(own.pixel(0, 0), 0xffffffffu);
    EXPECT_NE(own, sp.VisBuff);

    // Clear shows a plain BkgColor frame.
    sp.Clear();
    const QImage cleared = Grab(*panel);
    EXPECT_EQ(cleared.pixel(57, 34), kBlack);
    EXPECT_EQ(cleared.pixel(0, 67), kBlack);
}

namespace {
// Counts the paint events of a widget.
struct PaintCounter : QObject
{
    int paints = 0;
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};
}  // namespace

TEST(SpectrumPanel, FramesRepaintOnlyThePanelAndOnlyWhenTheyChangeIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* host = new QFrame;  // the player panel the spectrum panel sits on
    host->setFrameShape(QFrame::StyledPanel);
    host->setFixedSize(200, 120);
    auto* panel = new QLabel(QStringLiteral("Pause"), host);
    panel->setGeometry(7, 22, 115, 68);
    layout->addWidget(host);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TSpectrum sp(nullptr, panel, 30);
    window.repaint();  // nothing left pending from the show
    PaintCounter onHost(host), onPanel(panel);

    std::array<float, kBins> loud;
    loud.fill(1.0f);
    sp.DrawMagnitudes(loud.data(), panel, sp.DrawX, sp.DrawY);
    sp.Clear();
    EXPECT_EQ(sp.FramesShown(), 2);
    EXPECT_EQ(onPanel.paints, 2);
    sp.Clear();  // the same black frame again: nothing to show
    sp.Clear();
    EXPECT_EQ(sp.FramesShown(), 2);
    EXPECT_EQ(onPanel.paints, 2);
    EXPECT_EQ(onHost.paints, 0);  // nothing beneath the panel was painted for a frame

    panel->repaint();  // the caption is back on the panel: the next frame must cover it
    sp.Clear();
    EXPECT_EQ(sp.FramesShown(), 3);
    EXPECT_EQ(Grab(*panel).pixel(57, 34), kBlack);
}

TEST(SpectrumPanel, FrameTimerStandsStillWhileThePanelCannotBeSeen)
{
    struct Case
    {
        const char* name;
        std::function<void(QWidget&, QWidget&)> hide, show;
    };
    const Case cases[] = {
        {"window hidden (tray)", [](QWidget& w, QWidget&) { w.hide(); }, [](QWidget& w, QWidget&) { w.show(); }},
        {"window minimised", [](QWidget& w, QWidget&) { w.setWindowState(Qt::WindowMinimized); },
         [](QWidget& w, QWidget&) { w.setWindowState(Qt::WindowNoState); }},
        {"player block folded", [](QWidget&, QWidget& host) { host.hide(); }, [](QWidget&, QWidget& host) { host.show(); }},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* host = new QFrame;
        layout->addWidget(host);
        auto* panel = new QLabel(host);
        panel->setGeometry(0, 0, 115, 68);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        TSpectrum sp(nullptr, panel, 30);
        sp.StartDraw();
        EXPECT_TRUE(sp.Timer->isActive()) << c.name;
        c.hide(window, *host);
        EXPECT_FALSE(sp.Timer->isActive()) << c.name;
        EXPECT_TRUE(sp.Drawing()) << c.name;
        c.show(window, *host);
        EXPECT_TRUE(sp.Timer->isActive()) << c.name;
        sp.StopDraw();
        c.hide(window, *host);
        c.show(window, *host);
        EXPECT_FALSE(sp.Timer->isActive()) << c.name;  // stopped stays stopped
    }
}
