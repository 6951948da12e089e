/*
 * Checks used by the ORV_REQUIRE macros: the CI flag, programs on the search path or in the sbin
 * folders, and Python modules.
 */
#include "Require.h"

#include <QProcess>
#include <QStandardPaths>

bool TestEnv::InCi()
{
    // Any letter case counts, so CI=TRUE is a CI run.
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool TestEnv::HaveProgram(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty()
           || !QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty();
}

bool TestEnv::HavePythonModule(const QString& module)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import ") + module});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
