/*
 * Runs pulseaudio in a temporary folder and drives it with pactl, parec and pacat, each started
 * with Env so that it reaches this server and not the desktop's. Start has to run first, since it
 * sets the socket path that Env points at. The destructor stops the pacat player, then the
 * recording, then the server.
 */
#include "support/PulseServer.h"

#include "support/Require.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdlib>

bool PulseServer::Installed()
{
    return TestEnv::HaveProgram("pulseaudio") && TestEnv::HaveProgram("pactl") && TestEnv::HaveProgram("parec") &&
           TestEnv::HaveProgram("pacat");
}

QProcessEnvironment PulseServer::Env() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_RUNTIME_DIR in the temporary folder keep the server's state out of the user's
    // folders.
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("PULSE_SERVER", "unix:" + socket);
    // An empty client configuration keeps any client.conf of the user from overriding
    // PULSE_SERVER.
    env.insert("PULSE_CLIENTCONFIG", "/dev/null");
    return env;
}

bool PulseServer::Start()
{
    if (!dir.isValid()) {
        error = "no temporary folder";
        return false;
    }
    socket = dir.path() + "/native";
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setProcessEnvironment(Env());
    server.start(QStandardPaths::findExecutable("pulseaudio", {"/usr/bin", "/usr/sbin", "/bin"}),
                 {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                  "--log-target=stderr", "-L", "module-null-sink sink_name=test rate=44100",
                  "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    if (!server.waitForStarted(5000)) {
        error = "pulseaudio did not start";
        return false;
    }
    // The server counts as ready once pactl info prints anything. The wait also ends if the server
    // exits, and the next check reports that exit with its merged output.
    const bool up = TestEnv::WaitFor([&] { return server.state() == QProcess::NotRunning || !Pactl({"info"}).isEmpty(); },
                                     15000);
    if (!up || server.state() == QProcess::NotRunning) {
        error = "pulseaudio did not answer: " + QString::fromLocal8Bit(server.readAll());
        return false;
    }
    // Set in this process as well, so audio code under test connects to this server without being
    // given the address.
    setenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit().constData(), 1);
    setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);
    return true;
}

bool PulseServer::KeepSinkBusy()
{
    busy.setProcessEnvironment(Env());
    // Zero bytes read as s16le are silence, so the sink is kept busy without adding sound to a
    // recording.
    busy.setStandardInputFile("/dev/zero");
    busy.start(QStandardPaths::findExecutable("pacat"),
               {"-d", "test", "--format=s16le", "--channels=2", "--rate=44100", "--latency-msec=20", "--raw"});
    return busy.waitForStarted(5000);
}

PulseServer::~PulseServer()
{
    if (busy.state() != QProcess::NotRunning) {
        busy.kill();
        busy.waitForFinished(2000);
    }
    StopRecording();
    TestEnv::Stop(server, 5000);
}

QString PulseServer::Pactl(const QStringList& args) const
{
    QProcess p;
    p.setProcessEnvironment(Env());
    p.start(QStandardPaths::findExecutable("pactl"), args);
    // A time-out, a crash and a non-zero exit all give "", so callers cannot tell a failure from
    // empty output.
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QString PulseServer::Corked(uint32_t sinkInput) const
{
    const QString all = Pactl({"list", "sink-inputs"});
    // Splits before each "Sink Input #" header and keeps the header in its block. For index 3, the
    // block must start with "Sink Input #3\n", and the newline keeps #31 from matching.
    const QStringList blocks = all.split(QRegularExpression("(?=Sink Input #)"), Qt::SkipEmptyParts);
    for (const QString& b : blocks) {
        if (!b.startsWith(QString("Sink Input #%1\n").arg(sinkInput)))
            continue;
        const QRegularExpressionMatch m = QRegularExpression("Corked: (\\w+)").match(b);
        return m.hasMatch() ? m.captured(1) : QString();
    }
    return QString();
}

bool PulseServer::Record(const QString& path, int rate)
{
    recorder.setProcessEnvironment(Env());
    recorder.setStandardOutputFile(path);
    recorder.start(QStandardPaths::findExecutable("parec"),
                   {"-d", "test.monitor", "--format=float32le", "--channels=2", QString("--rate=%1").arg(rate),
                    "--latency-msec=20", "--raw"});
    return recorder.waitForStarted(5000);
}

void PulseServer::StopRecording()
{
    TestEnv::Stop(recorder, 5000);
}
