#pragma once
// Runs an outside tool (curl, ffmpeg, chronyd) for the demo site's tests.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

struct ToolResult {
    int code = -1;        // exit code; -1 when it did not run or did not finish
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;        // wall time
};

inline bool HaveTool(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty() || !QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}).isEmpty();
}

inline ToolResult RunTool(const QString& program, const QStringList& args, int timeoutMs = 20000)
{
    ToolResult r;
    QProcess p;
    QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        exe = QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"});
    QElapsedTimer t;
    t.start();
    p.start(exe.isEmpty() ? program : exe, args);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.ms = t.elapsed();
        return r;
    }
    r.ms = t.elapsed();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// curl with the given arguments, silent; `-w` output goes to stdout after the body.
inline ToolResult Curl(const QStringList& args, int timeoutMs = 20000)
{
    return RunTool("curl", QStringList{"-s", "--noproxy", "*"} + args, timeoutMs);
}
