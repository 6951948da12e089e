// Cost of one spectrum frame on the main window's 115 x 68 panel with its settings
// (24 bars of 5 pixels): time and heap allocations per frame.
//   1. compose + copy from fixed magnitudes into an image (the drawing alone);
//   2. DrawSpectrum with a real FFT of a playing 1 kHz tone (SDL dummy output);
//   3. DrawFrame onto a shown panel, through the window system's paint (offscreen platform).
// Goal for 1 and 2: under 20 microseconds and no allocation.
#include "audio/TBassSimple.h"
#include "vis/TSpectrum.h"
#include "support/Wav.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

// Heap allocations made on the measuring thread while counting is on.
static thread_local bool tCounting = false;
static std::atomic<long> gAllocations{0};

void* operator new(std::size_t n)
{
    if (tCounting)
        ++gAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// 16-bit stereo 44.1 kHz PCM WAV of a sine tone.
QByteArray ToneWav(double hz, double seconds)
{
    return Wav::Tone(hz, seconds, 44100, 2, 12000);
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figure { double microseconds; double cpuMicroseconds; double allocations; };

double ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

template <class F> Figure Measure(int frames, F&& frame)
{
    for (int i = 0; i < 50; ++i)  // warm-up
        frame();
    gAllocations = 0;
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpuNs();
    tCounting = true;
    for (int i = 0; i < frames; ++i)
        frame();
    tCounting = false;
    const double cpu = ThreadCpuNs() - cpu0;
    return {t.nsecsElapsed() / 1000.0 / frames, cpu / 1000.0 / frames, double(gAllocations) / frames};
}

void Report(const char* what, Figure f, bool withGoal)
{
    // The goal is judged on CPU time: on a shared machine wall time includes other processes.
    std::printf("%-56s %7.2f us CPU %7.2f us wall %5.2f allocations /frame%s\n", what,
                f.cpuMicroseconds, f.microseconds, f.allocations,
                withGoal ? (f.cpuMicroseconds < 20 && f.allocations == 0 ? "  goal met" : "  GOAL MISSED")
                         : "");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const int frames = 20000;

    QLabel panel;
    panel.setFixedSize(115, 68);
    QImage target(115, 68, QImage::Format_RGB32);

    {
        TSpectrum sp(nullptr, &panel, 30);
        sp.SetMainWindowLook(panel.width());
        sp.StartDraw();
        sp.Timer->stop();
        // Moving bars, so rises and falls both happen; made beforehand, outside the measurement.
        static float magnitudes[64][256];
        for (int k = 0; k < 64; ++k)
            for (int i = 0; i < 256; ++i)
                magnitudes[k][i] = 0.05f * (1 + std::sin(0.1f * float(k) + 0.3f * float(i)));
        int n = 0;
        Report("compose + copy, fixed magnitudes", Measure(frames, [&] {
                   sp.DrawMagnitudes(magnitudes[n++ & 63], &target, sp.DrawX, sp.DrawY);
               }), true);
    }

    QTemporaryDir dir;
    const QString file = dir.filePath("tone.wav");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(ToneWav(1000, 30));
    f.close();
    try {
        TBassSimple player(nullptr);
        player.Play(file);
        if (player.Status() != 1) {
            std::printf("DrawSpectrum with a playing tone: the player did not start\n");
            return 0;
        }
        Wait(300);  // let the output fill
        TSpectrum sp(&player, &panel, 30);
        sp.SetMainWindowLook(panel.width());
        sp.StartDraw();
        sp.Timer->stop();
        Report("DrawSpectrum, real FFT of a playing tone", Measure(frames, [&] {
                   sp.DrawSpectrum(&target, sp.DrawX, sp.DrawY);
               }), true);

        panel.show();
        for (int i = 0; i < 100 && !(panel.windowHandle() && panel.windowHandle()->isExposed()); ++i)
            Wait(10);
        Report("DrawFrame onto the shown panel (window system paint)",
               Measure(frames / 10, [&] { sp.DrawFrame(); }), false);
        player.Stop();
    } catch (const std::exception& e) {
        std::printf("DrawSpectrum with a playing tone: no player (%s)\n", e.what());
    }
    return 0;
}
