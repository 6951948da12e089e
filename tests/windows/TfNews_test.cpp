// The new-tracks popup: placement, refused closes, the click that brings the main window back,
// batches. The placement against a real panel runs this test program again under Xvfb + icewm.
#include "support/PrivateX.h"
#include "support/Require.h"
#include "support/TestEnv.h"
#include "windows/TfNews.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Closes a popup left open by a failed test, so the next one starts without `fNews`.
struct NewsGuard
{
    ~NewsGuard()
    {
        delete fNews;
        TfNews::DropSpare();
        TfNews::SetMainWindow(nullptr);
    }
};

// A popup is shown a few frames after its lines went in: waits until it is on the screen.
bool WaitShown(TfNews* news)
{
    return news && TestEnv::WaitFor([news] { return news->isVisible(); }, 3000) && QTest::qWaitForWindowExposed(news);
}

struct PlaceCase
{
    const char* name;
    QRect available;
    QPoint expected;
};

TEST(TfNews, PlacedInBottomRightCornerAbovePanelAtBottomOnly)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize size(TfNews::kWidth, TfNews::kHeight);
    const PlaceCase cases[] = {
        {"bottom panel 40", QRect(0, 0, 1024, 728), QPoint(763, 483)},
        {"no panel", screen, QPoint(763, 523)},
        {"top panel", QRect(0, 30, 1024, 738), QPoint(763, 523)},
        {"left panel", QRect(60, 0, 964, 768), QPoint(763, 523)},
        {"right panel", QRect(0, 0, 964, 768), QPoint(763, 523)},
        {"top and bottom", QRect(0, 20, 1024, 708), QPoint(763, 483)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfNews::PlaceFor(screen, c.available, size), c.expected) << c.name;
    // A primary screen that does not start at the origin.
    EXPECT_EQ(TfNews::PlaceFor(QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984), size),
              QPoint(1920 + 1280 - 261, 1024 - 245 - 40));
}

TEST(TfNews, WindowSettings)
{
    NewsGuard guard;
    TfNews* news = TfNews::ShowLines({"a / b / c"});
    ASSERT_EQ(news, fNews);
    EXPECT_EQ(news->size(), QSize(261, 245));
    const Qt::WindowFlags flags = news->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);   // no taskbar entry
    EXPECT_EQ(news->parentWidget(), nullptr);
    auto* heading = news->findChild<QLabel*>("sLabelFX1");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QString("Есть новинки!"));
    EXPECT_EQ(heading->geometry(), QRect(1, 1, 259, 24));
    EXPECT_NE(heading->graphicsEffect(), nullptr);
    auto* list = news->findChild<QListWidget*>("lbNews");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), QRect(1, 25, 259, 219));
    // The skin's EDIT colours: no colours of its own.
    EXPECT_EQ(list->property("skinSection").toString(), QString("EDIT"));
    qApp->setStyleSheet("*[skinSection=\"EDIT\"] { background: rgb(1, 2, 3); color: rgb(200, 201, 202); }");
    list->ensurePolished();
    EXPECT_EQ(list->viewport()->palette().color(QPalette::Base), QColor(1, 2, 3));
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(200, 201, 202));
    qApp->setStyleSheet(QString());

    if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOTS"); !shots.isEmpty())
        news->grab().save(shots + "/news.png");
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(news->pos(), TfNews::PlaceFor(screen->geometry(), screen->availableGeometry(),
                                            news->size()));
}

TEST(TfNews, NewerBatchesStandAboveOlderOnesAndTheWindowKeepsItsPlace)
{
    NewsGuard guard;
    TfNews* news = TfNews::ShowLines({"t1 / a1 / b1", "t2 / a2 / b2"});
    const QPoint place = news->pos();
    EXPECT_EQ(TfNews::ShowLines({"t3 / a3 / b3", "t4 / a4 / b4"}), news);
    news->InsertTop("t5 / a5 / b5");
    EXPECT_EQ(news->Lines(), QStringList({"t5 / a5 / b5", "t3 / a3 / b3", "t4 / a4 / b4",
                                          "t1 / a1 / b1", "t2 / a2 / b2"}));
    EXPECT_EQ(news->pos(), place);
}

// The window is built ahead of time; showing it only fills and shows it, a few frames after the
// lines went in, and without taking the keyboard from the window the listener uses.
TEST(TfNews, PreparedSpareIsFilledAndShownByTheNextBatch)
{
    NewsGuard guard;
    QWidget main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TfNews::Prepare();
    QPointer<TfNews> spare = TfNews::Spare();
    ASSERT_FALSE(spare.isNull());
    EXPECT_EQ(fNews, nullptr);  // a spare is not an open popup
    EXPECT_FALSE(spare->isVisible());
    EXPECT_TRUE(spare->testAttribute(Qt::WA_WState_Created));  // its native window exists
    TfNews::Prepare();  // one is enough
    EXPECT_EQ(TfNews::Spare(), spare.data());

    TfNews* news = TfNews::ShowLines({"t1 / a1 / b1", "t2 / a2 / b2"});
    EXPECT_EQ(news, spare.data());
    EXPECT_EQ(fNews, news);
    EXPECT_EQ(TfNews::Spare(), nullptr);
    EXPECT_EQ(news->Lines(), QStringList({"t1 / a1 / b1", "t2 / a2 / b2"}));
    EXPECT_FALSE(news->isVisible());  // not yet: the window that changed its list paints first
    ASSERT_TRUE(WaitShown(news));
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(news->pos(), TfNews::PlaceFor(screen->geometry(), screen->availableGeometry(), news->size()));
    EXPECT_EQ(news->findChild<QListWidget*>("lbNews")->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(news->testAttribute(Qt::WA_ShowWithoutActivating));
    TfNews::Prepare();  // nothing while the popup is open
    EXPECT_EQ(TfNews::Spare(), nullptr);
}

TEST(TfNews, RefusesEveryCloseButAClick)
{
    NewsGuard guard;
    QPointer<TfNews> news = TfNews::ShowLines({"x / y / z"});
    ASSERT_TRUE(WaitShown(news));
    EXPECT_FALSE(news->close());
    news->windowHandle()->close();   // the path of the window system's close command
    QApplication::closeAllWindows();
    QApplication::processEvents();
    ASSERT_FALSE(news.isNull());
    EXPECT_TRUE(news->isVisible());
    EXPECT_EQ(fNews, news.data());
}

// A press on the heading or on the list closes the popup and brings back the hidden main window.
TEST(TfNews, ClickClosesAndBringsHiddenMainWindowForward)
{
    for (const char* target : {"sLabelFX1", "lbNews"}) {
        NewsGuard guard;
        QWidget main;
        main.resize(200, 100);
        main.show();
        main.showMinimized();
        main.hide();   // minimised into the tray
        TfNews::SetMainWindow(&main);
        QPointer<TfNews> news = TfNews::ShowLines({"x / y / z"});
        ASSERT_TRUE(WaitShown(news)) << target;
        auto* widget = news->findChild<QWidget*>(target);
        ASSERT_NE(widget, nullptr) << target;
        if (auto* list = qobject_cast<QListWidget*>(widget))
            widget = list->viewport();
        QTest::mousePress(widget, Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_EQ(fNews, nullptr) << target;
        EXPECT_TRUE(TestEnv::WaitFor([&] { return news.isNull(); }, 2000)) << target;
        EXPECT_TRUE(main.isVisible()) << target;
        EXPECT_FALSE(main.isMinimized()) << target;
        // A refresh after the click opens a fresh popup.
        TfNews* again = TfNews::ShowLines({"n / m / k"});
        EXPECT_EQ(again->Lines(), QStringList{"n / m / k"}) << target;
    }
}

// --- Under a real X server, with and without a panel ------------------------------------------

// Child side: runs inside the test program started by the parent below, on the xcb platform.
void CheckPlacementOnX11(bool panel)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    if (panel) {
        ASSERT_TRUE(TestEnv::WaitFor(
            [&] { return screen->availableGeometry().bottom() < screen->geometry().bottom(); },
            5000)) << "the window manager's panel did not appear";
        EXPECT_EQ(screen->geometry().bottom() - screen->availableGeometry().bottom(), 40);
    }
    NewsGuard guard;
    QWidget main;
    main.resize(200, 100);
    TfNews::SetMainWindow(&main);   // never shown: as if hidden to the tray
    QPointer<TfNews> news = TfNews::ShowLines({"x / y / z"});
    ASSERT_TRUE(WaitShown(news));
    const QRect screenRect = screen->geometry();
    const int lift = panel ? 40 : 0;
    EXPECT_TRUE(TestEnv::WaitFor([&] {
        return news->frameGeometry().right() == screenRect.right()
               && news->frameGeometry().bottom() == screenRect.bottom() - lift;
    }, 3000)) << "popup at " << news->frameGeometry().x() << "," << news->frameGeometry().y();

    news->windowHandle()->close();
    QApplication::processEvents();
    ASSERT_FALSE(news.isNull());

    QTest::mousePress(news->findChild<QWidget*>("sLabelFX1"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return news.isNull(); }, 2000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(TestEnv::WaitFor([&] { return main.isActiveWindow(); }, 3000));
}

class XServer
{
public:
    ~XServer()
    {
        TestEnv::Stop(Wm, 2000);  // the window manager first; the server goes with X
    }
    // Starts Xvfb on a free display; returns ":N", or "" when it could not start.
    QString Start()
    {
        return X.Start(1024, 768) ? X.Display() : QString();
    }
    // Starts icewm with a 40 px task bar at the bottom.
    bool StartPanel(const QString& display)
    {
        if (!Config.isValid())
            return false;
        QFile prefs(Config.filePath("preferences"));
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        prefs.write("TaskBarGraphHeight=39\nShowTaskBar=1\nTaskBarAtTop=0\n");
        prefs.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("ICEWM_PRIVCFG", Config.path());
        Wm.setProcessEnvironment(env);
        Wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Wm.start("icewm", {});
        return Wm.waitForStarted(3000);
    }

private:
    PrivateX X;
    QProcess Wm;
    QTemporaryDir Config;
};

int RunChild(const QString& display, const char* role, QString* output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    env.insert("ORV_NEWS_X11_CHILD", role);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=TfNewsOnX11.SitsOnBottomPanelAndClickBringsMainWindowBack"});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished(1000);
    }
    *output = QString::fromLocal8Bit(child.readAll());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

TEST(TfNewsOnX11, SitsOnBottomPanelAndClickBringsMainWindowBack)
{
    const QByteArray role = qgetenv("ORV_NEWS_X11_CHILD");
    if (!role.isEmpty()) {
        CheckPlacementOnX11(role == "panel");
        return;
    }
    ORV_REQUIRE_PROGRAM("Xvfb");
    ORV_REQUIRE_PROGRAM("icewm");
    XServer server;
    const QString display = server.Start();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
    QString out;
    EXPECT_EQ(RunChild(display, "none", &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    ASSERT_TRUE(server.StartPanel(display));
    EXPECT_EQ(RunChild(display, "panel", &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
