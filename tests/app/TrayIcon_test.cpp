// The tray icon on a real X server: Xvfb with trayer as the tray host. The test starts the
// server and the tray, then runs its second half (TrayChild) in a child process on that display,
// since this process already runs on the offscreen platform.
#include "MainWindowUi.h"
#include "app/TfMain.h"
#include "platform/ProgramFolder.h"
#include "support/Require.h"
#include "support/TestEnv.h"
#include "windows/Dialogs.h"
#include "windows/TfAbout.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace {

// Moves the pointer to `at` (screen pixels) and clicks `button` `count` times.
void Click(QPoint at, int button, int count = 1)
{
    QProcess::execute(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"), QStringLiteral("120"),
            QString::number(button)});
}

class ChildProcess {
public:
    ~ChildProcess()
    {
        if (P.state() != QProcess::NotRunning) {
            P.kill();
            P.waitForFinished(3000);
        }
    }
    QProcess P;
};

int FreeDisplay()
{
    for (int n = 110; n < 200; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

TEST(TrayIcon, UnderXvfbWithTrayer)
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool"})
        ORV_REQUIRE_PROGRAM(tool);
    const int n = FreeDisplay();
    ASSERT_GT(n, 0);
    const QString display = QStringLiteral(":%1").arg(n);

    ChildProcess xvfb, tray, child;
    xvfb.P.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(TestEnv::WaitFor([n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tray.P.setProcessEnvironment(env);
    tray.P.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                                QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                                                QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.P.waitForStarted(5000));

    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ORV_TRAY_CHILD"), QStringLiteral("1"));
    child.P.setProcessEnvironment(env);
    child.P.setProcessChannelMode(QProcess::MergedChannels);
    child.P.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=TrayChild.*")});
    ASSERT_TRUE(child.P.waitForFinished(90000));
    const QString out = QString::fromLocal8Bit(child.P.readAll());
    EXPECT_EQ(child.P.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// The child half (disabled on its own): runs only on the display the test above made.
TEST(TrayChild, DISABLED_IconMenuAndDoubleClick)
{
    ASSERT_TRUE(TestEnv::WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    QTemporaryDir dir;
    ProgramFolder::SetOverride(dir.path());
    Dialogs::SetSink([](Dialogs::Kind, const QString&, const QString&) {});
    auto main = std::make_unique<TfMain>(InstallSettings{});
    main->show();

    // The icon appears in the tray (embedded, it moves away from the origin).
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Ui(main).tiMain->isVisible() && Ui(main).tiMain->geometry().x() > 0; }, 10000));
    const QPoint icon = Ui(main).tiMain->geometry().center();

    // The context menu: "Показать/Скрыть" hides the window and shows it again.
    for (bool visibleAfter : {false, true}) {
        Click(icon, 3);
        ASSERT_TRUE(TestEnv::WaitFor([&] { return Ui(main).pmTray->isVisible(); }, 5000));
        const QRect entry = Ui(main).pmTray->actionGeometry(Ui(main).pmItemShowHide);
        Click(Ui(main).pmTray->mapToGlobal(entry.center()), 1);
        EXPECT_TRUE(TestEnv::WaitFor([&] { return main->isVisible() == visibleAfter; }, 5000)) << visibleAfter;
    }
    // "О программе" opens the About window.
    Click(icon, 3);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Ui(main).pmTray->isVisible(); }, 5000));
    Click(Ui(main).pmTray->mapToGlobal(Ui(main).pmTray->actionGeometry(Ui(main).pmTray->actions()[1]).center()), 1);
    EXPECT_TRUE(TestEnv::WaitFor([] { return fAbout != nullptr; }, 5000));
    delete fAbout;

    // A double click hides, the next one shows; each toggles the window once only.
    Click(icon, 1, 2);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return !main->isVisible(); }, 5000));
    TestEnv::WaitFor([] { return false; }, 400);
    EXPECT_FALSE(main->isVisible());
    Click(icon, 1, 2);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return main->isVisible(); }, 5000));
    TestEnv::WaitFor([] { return false; }, 400);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->windowState() & Qt::WindowMinimized);
    // A single click does nothing.
    Click(icon, 1);
    TestEnv::WaitFor([] { return false; }, 600);
    EXPECT_TRUE(main->isVisible());

    main.reset();
    Dialogs::SetSink({});
    ProgramFolder::SetOverride(QString());
}

} // namespace
