// Timing of the audio layer on SDL's dummy driver (real-time pacing), the figures the tests only
// bound: how long after the play the position first moves, how far the position is from the wall
// clock half-way through a 1 s tone, how long after the start the end sync of a 1 s tone comes
// and how long after the position first moved (the end heard: 1000 ms), and where a 200 ms
// volume slide stands after 100 ms.
//
//   timing_bench [rounds=5]
#include "audio/TBassSimple.h"
#include "support/Wav.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
void EndSync(HSYNC, DWORD, DWORD, void* user)
{
    static_cast<std::atomic<bool>*>(user)->store(true);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    InitBass(nullptr, true);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    QFile f(wav);
    if (!f.open(QIODevice::WriteOnly) || f.write(Wav::Tone(1000, 1.0, 44100, 2, 16000)) <= 0)
        return 1;
    f.close();

    std::vector<double> startMs, positionError, endMs, endAfterStartMs, slideVolume;
    for (int r = 0; r < rounds; ++r) {
        const HSTREAM h = BASS_StreamCreateFile(FALSE, wav.toUtf8().constData(), 0, 0, BASS_SAMPLE_FLOAT);
        std::atomic<bool> ended{false};
        BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &EndSync, &ended);
        QElapsedTimer t;
        t.start();
        BASS_ChannelPlay(h, TRUE);
        while (BASS_ChannelGetPosition(h, BASS_POS_BYTE) == 0 && t.elapsed() < 5000)
            QThread::usleep(200);
        const double started = t.nsecsElapsed() / 1e6;
        startMs.push_back(started);
        QThread::msleep(500);
        const double pos = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
        positionError.push_back((pos - (t.nsecsElapsed() / 1e6 - started) / 1e3) * 1000);
        while (!ended && t.elapsed() < 5000)
            QThread::usleep(200);
        endMs.push_back(t.nsecsElapsed() / 1e6);
        endAfterStartMs.push_back(endMs.back() - started);
        BASS_StreamFree(h);

        const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, nullptr, nullptr);
        BASS_ChannelSlideAttribute(s, BASS_ATTRIB_VOL, 0.2f, 200);
        QThread::msleep(100);
        float vol = 0;
        BASS_ChannelGetAttribute(s, BASS_ATTRIB_VOL, &vol);
        slideVolume.push_back(vol);
        BASS_StreamFree(s);
    }
    const auto worst = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    std::printf("position first moves after play:   %.1f ms (median of %d; worst %.1f)\n", Median(startMs), rounds,
                worst(startMs));
    std::printf("position minus wall clock 0.5 s on: %+.1f ms (median)\n", Median(positionError));
    std::printf("end sync of a 1 s tone after play: %.1f ms (median; worst %.1f; goal 1000 +- 150)\n", Median(endMs),
                worst(endMs));
    std::printf("  after the position first moved:  %.1f ms (median; worst %.1f; the end is heard at 1000)\n",
                Median(endAfterStartMs), worst(endAfterStartMs));
    std::printf("volume 100 ms into a 200 ms slide 1 -> 0.2: %.3f (median; linear gives 0.600)\n", Median(slideVolume));
    return 0;
}
