#pragma once
// Shared helpers of the audio tests: the layer set up once per process, generated media.
#include "audio/TBassSimpleFX.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>

namespace AudioTestKit {

// Sets up the layer as the program does (effects set-up, highest rate, plug-ins from the program
// folder). Call before any player is made; later calls do nothing.
inline void SetUpLayer()
{
    if (BassInitialized)
        return;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    PluginFolder = TestEnv::ProgramDir();
    InitHook = &InitBassFX;
    InitBass(nullptr, true);
}

inline QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs ffmpeg with `args` (quiet, overwrite); true on success.
inline bool Ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(Tool("ffmpeg"), QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A sine tone file made with ffmpeg: `seconds` long, `hz`, amplitude 0.5, `rate`, `channels`.
inline QString Tone(const QString& dir, const QString& name, double hz = 1000, double seconds = 1.5,
                    int rate = 44100, int channels = 2, const QStringList& codec = {})
{
    const QString path = dir + QLatin1Char('/') + name;
    const QString one = QStringLiteral("0.5*sin(2*PI*%1*t)").arg(hz);
    const QString src = QStringLiteral("aevalsrc=%1:s=%2:d=%3")
                            .arg(channels == 1 ? one : one + QLatin1Char('|') + one)
                            .arg(rate)
                            .arg(seconds);
    QStringList args{"-f", "lavfi", "-i", src};
    args += codec;
    args << path;
    return Ffmpeg(args) ? path : QString();
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Waits until the player's network open has ended (played or failed); false after `ms`.
inline bool WaitOpened(const TBassSimple& player, int ms = 8000)
{
    return TestEnv::WaitFor([&] { return !player.Opening(); }, ms);
}

// The output driver in use, "" before the set-up.
inline QString Driver()
{
    const char* d = SDL_GetCurrentAudioDriver();
    return d ? QString::fromLatin1(d) : QString();
}
}
