#pragma once
// A real PulseAudio server for the output tests: its own runtime folder and socket, one null sink
// named "test" whose monitor can be recorded, anonymous access. Stopped (by its process) at the
// end of the test.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PulseServer
{
public:
    PulseServer() = default;
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    ~PulseServer();

    // Whether pulseaudio and its command-line clients (pactl, parec) are installed.
    static bool Installed();

    // Starts the server and waits until it answers; false (with the server's words in Error())
    // when it does not within a few seconds. Points this process's PULSE_SERVER at it.
    bool Start();
    QString Error() const { return error; }
    QString Socket() const { return socket; }

    // Runs pactl against the server; its output ("" on failure).
    QString Pactl(const QStringList& args) const;
    // The "Corked:" line of the sink input with this index: "yes", "no", or "" when there is none.
    QString Corked(uint32_t sinkInput) const;
    // Starts parec on the sink's monitor, writing raw stereo float32 at `rate` to `path`.
    bool Record(const QString& path, int rate);
    // Stops the recording (its file is complete afterwards).
    void StopRecording();
    // Plays silence on the sink from another client (pacat), as a desktop's other programs do,
    // so the sink runs at a short latency instead of idling with seconds rendered ahead.
    bool KeepSinkBusy();

private:
    QProcessEnvironment Env() const;

    QTemporaryDir dir;
    QString socket;
    QString error;
    QProcess server;
    QProcess recorder;
    QProcess busy;
};
