// Playback cost of the audio layer: a 128 kbit/s MP3 played in real time on SDL's dummy driver
// with the spectrum's FFT and the level read every 30 ms, against `ffmpeg -i FILE -f null -`
// decoding the same file. Also the time to first sound of a local file.
//
//   audio_bench [seconds=60] [file.mp3]   (the file is generated with the ffmpeg tool if absent)
#include "audio/TBassSimple.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

namespace {
double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long MaxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool MakeMp3(const QString& path, int seconds)
{
    const QString src = QString("aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*3000*t)|0.3*sin(2*PI*660*t):s=44100:d=%1").arg(seconds);
    return QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", src,
                                        "-c:a", "libmp3lame", "-b:a", "128k", path}) == 0;
}

// CPU seconds that `ffmpeg -i FILE -f null -` takes.
double FfmpegDecodeCpu(const QString& file)
{
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", file, "-f", "null", "-"});
    return CpuSeconds(RUSAGE_CHILDREN) - before;
}
}

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    QString file = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("/tmp/orv_audio_bench_%1s.mp3").arg(seconds);
    if (!QFileInfo::exists(file) && !MakeMp3(file, seconds)) {
        fprintf(stderr, "cannot make %s\n", qPrintable(file));
        return 1;
    }
    const double ffmpegCpu = FfmpegDecodeCpu(file);

    const long rssBeforeKb = MaxRssKb();
    InitBass(nullptr, true);
    const long rssInitKb = MaxRssKb();
    TBassSimple player(nullptr);
    bool ended = false;
    player.OnEndPlay = [&](TBassSimple*) { ended = true; };
    QElapsedTimer wall;
    const double cpuStart = CpuSeconds(RUSAGE_SELF);
    wall.start();
    player.Play(file);
    const double openMs = wall.nsecsElapsed() / 1e6;
    // First sound: the first output block that carries the channel's audio.
    while (BASS_ChannelGetPosition(player.Stream, BASS_POS_BYTE) == 0 && wall.elapsed() < 2000)
        QThread::usleep(200);
    const double firstSoundMs = wall.nsecsElapsed() / 1e6;

    float fft[256];
    QTimer spectrum;
    QObject::connect(&spectrum, &QTimer::timeout, [&] {
        if (player.Status() == 1) {
            BASS_ChannelGetData(player.Stream, fft, BASS_DATA_FFT512);
            player.ChannelLevel(true);
        }
    });
    spectrum.start(30);
    QTimer::singleShot((seconds + 3) * 1000, &app, &QCoreApplication::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ended)
            app.quit();
    });
    poll.start(100);
    app.exec();
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
    if (FILE* st = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, st))
            if (!strncmp(line, "Rss", 3))
                printf("  %s", line);
        fclose(st);
    }
    const double played = wall.elapsed() / 1000.0;
    printf("audio playback of %s (%d s, 128 kbit/s MP3), dummy driver, FFT+level every 30 ms\n", qPrintable(file), seconds);
    printf("  played                 %8.2f s (wall)\n", played);
    printf("  CPU                    %8.3f s  = %.3f CPU-s per minute   (goal <= 0.6)\n", cpu, cpu * 60.0 / played);
    printf("  ffmpeg -f null decode  %8.3f s  = %.3f CPU-s per minute of audio\n", ffmpegCpu, ffmpegCpu * 60.0 / seconds);
    printf("  peak RSS               %8.1f MB   (goal < 40; %.1f MB of it before the layer started)\n",
           MaxRssKb() / 1024.0, rssBeforeKb / 1024.0);
    printf("  RSS after output set-up %7.1f MB\n", rssInitKb / 1024.0);
    printf("  first sound            %8.1f ms   (goal <= 50; Play returned after %.1f ms)\n", firstSoundMs, openMs);
    return 0;
}
