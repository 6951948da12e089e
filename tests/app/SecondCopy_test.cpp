// Two copies of the real program under Xvfb: the second one warns and ends, the first one stays.
#include "support/PrivateX.h"
#include "support/Require.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// Runs `program` with `args` to its end and gives its standard output, trimmed.
QString RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, int ms = 10000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(ms);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}
}

TEST(SecondCopy, WarnsAndEndsWithoutDisturbingTheFirst)
{
    for (const char* tool : { "Xvfb", "xdotool" })
        ORV_REQUIRE_PROGRAM(tool);
    PrivateX x;
    ASSERT_TRUE(x.Start(800, 700));
    const QString display = x.Display();

    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString exe = TestEnv::ProgramDir() + "/orvanta";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(TestEnv::WaitFor([&] { return QFile::exists(runtime.filePath("OV_1")); }, 10000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    ASSERT_TRUE(second.waitForStarted());
    const QString box = RunTool("xdotool", { "search", "--sync", "--name", QString::fromUtf8("Ошибка запуска") }, env)
                            .section('\n', 0, 0);
    EXPECT_FALSE(box.isEmpty()) << "no warning box appeared";
    // The box waits for its OK; the second copy must not end before that.
    EXPECT_FALSE(second.waitForFinished(300));
    RunTool("xdotool", { "windowfocus", "--sync", box }, env);
    RunTool("xdotool", { "key", "Return" }, env);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(runtime.filePath("OV_1")));

    first.kill();
    first.waitForFinished();
}
