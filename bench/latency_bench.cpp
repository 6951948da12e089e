// How far what the layer reports (position, level, the metadata/end syncs) runs ahead of the
// sound at the sink. A click track (a 5 ms burst every 500 ms) plays; one thread records when
// the reported position and level pass each click, another when the click reaches the sink:
//   disk driver: the output file (SDL_DISKAUDIOFILE) is read as it grows;
//   PulseAudio:  the sink's monitor is read with parec (--latency-msec=1).
// Lead = sound time - report time (positive: the report comes before the sound). The capture
// path adds its own delay, so on PulseAudio the figures are upper bounds of the lead.
//   latency_bench disk FILE            (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=FILE)
//   latency_bench pulse MONITOR        (PULSE_SERVER set; SDL_AUDIODRIVER=pulseaudio for SDL's
//                                       output, unset for the layer's own PulseAudio stream)
#include "audio/Engine.h"
#include "audio/TBassSimpleFX.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kRate = 44100;
constexpr double kEvery = 0.5;
constexpr int kClicks = 12;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool WriteClickTrack(const QString& path)
{
    const int frames = int(kRate * kEvery * (kClicks + 1));
    std::vector<int16_t> pcm(size_t(frames) * 2, 0);
    for (int k = 1; k <= kClicks; ++k)
        for (int i = 0; i < kRate / 200; ++i) {
            const auto v = int16_t(30000 * std::sin(2 * M_PI * 1000.0 * i / kRate));
            const size_t at = size_t(int(k * kEvery * kRate) + i) * 2;
            pcm[at] = pcm[at + 1] = v;
        }
    QByteArray wav("RIFF");
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = uint32_t(pcm.size() * 2);
    u32(36 + data);
    wav += "WAVEfmt ";
    u32(16); u16(1); u16(2); u32(kRate); u32(kRate * 4); u16(4); u16(16);
    wav += "data";
    u32(data);
    wav.append(reinterpret_cast<const char*>(pcm.data()), qsizetype(data));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

// Times at which clicks are heard in a float stereo stream read in pieces. A stream read in
// real time (parec) ends a piece when it is read; a block written at once (the disk driver)
// starts to be heard when it is written.
struct ClickFinder {
    bool blockStartsAtRead = false;
    std::vector<double> times;
    int64_t frame = 0;
    int64_t lastClick = -kRate;
    void Feed(const float* s, int64_t frames, double readAt, int rate)
    {
        for (int64_t i = 0; i < frames; ++i, ++frame)
            if (std::fabs(s[2 * i]) > 0.3f && frame - lastClick > rate / 4) {
                lastClick = frame;
                times.push_back(blockStartsAtRead ? readAt + double(i) / rate : readAt - double(frames - i) / rate);
            }
    }
};

std::vector<double> WatchDisk(const std::string& file, std::atomic<bool>& stop, int rate)
{
    ClickFinder finder;
    finder.blockStartsAtRead = true;
    FILE* f = nullptr;
    std::vector<float> buf(65536);
    while (!stop) {
        if (!f)
            f = std::fopen(file.c_str(), "rb");
        if (f) {
            const size_t n = std::fread(buf.data(), 8, buf.size() / 2, f);
            if (n > 0)
                finder.Feed(buf.data(), int64_t(n), Now(), rate);
            else
                std::clearerr(f);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    if (f)
        std::fclose(f);
    return finder.times;
}

std::vector<double> WatchPulse(const std::string& monitor, std::atomic<bool>& stop, int rate)
{
    ClickFinder finder;
    const std::string cmd = "exec parec --raw --latency-msec=1 --format=float32le --channels=2 --rate="
        + std::to_string(rate) + " --device=" + monitor;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return {};
    std::vector<float> buf(2 * 64);
    while (!stop) {
        const size_t n = std::fread(buf.data(), 8, buf.size() / 2, p);
        if (n == 0)
            break;
        finder.Feed(buf.data(), int64_t(n), Now(), rate);
    }
    pclose(p);
    return finder.times;
}

void Report(const char* what, const std::vector<double>& reported, const std::vector<double>& heard)
{
    std::vector<double> leads;
    for (double r : reported) {
        // The click heard nearest to this report.
        double best = 1e9;
        for (double h : heard)
            if (std::fabs(h - r) < std::fabs(best))
                best = h - r;
        if (std::fabs(best) < kEvery / 2)
            leads.push_back(best * 1000);
    }
    if (leads.empty()) {
        std::printf("%-10s no clicks matched (%zu reported, %zu heard)\n", what, reported.size(), heard.size());
        return;
    }
    std::sort(leads.begin(), leads.end());
    double sum = 0;
    for (double l : leads)
        sum += l;
    std::printf("%-10s lead ms: median %6.1f  mean %6.1f  min %6.1f  max %6.1f  (%zu clicks)\n", what,
                leads[leads.size() / 2], sum / leads.size(), leads.front(), leads.back(), leads.size());
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: latency_bench disk FILE | pulse MONITOR\n");
        return 2;
    }
    const std::string mode = argv[1];
    QTemporaryDir dir;
    const QString track = dir.path() + "/clicks.wav";
    if (!WriteClickTrack(track))
        return 1;
    PluginFolder = dir.path();
    InitHook = &InitBassFX;
    InitBass(nullptr, false);
    BASS_INFO info{};
    BASS_GetInfo(&info);
    const int rate = int(info.freq);
    std::printf("output %s, rate %d, device buffer %d frames (%.1f ms), held %d frames\n",
                Engine::Get().OutputName().c_str(), rate, int(info.latency * rate / 1000), double(info.latency),
                Engine::Get().HeldFrames());

    std::atomic<bool> stop{false};
    std::vector<double> heard;
    std::thread sink([&] {
        heard = mode == "disk" ? WatchDisk(argv[2], stop, rate) : WatchPulse(argv[2], stop, rate);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const HSTREAM h = BASS_StreamCreateFile(FALSE, track.toUtf8().constData(), 0, 0, 0);
    std::vector<double> byPosition, byLevel;
    std::mutex syncLock;
    std::vector<double> bySync;
    // An end sync per click would need several files; the position set sync is immediate. The
    // layer's timed syncs share one clock with the level, so the level stands for them here.
    BASS_ChannelPlay(h, TRUE);
    int next = 1;
    bool loud = false;
    const double until = Now() + kEvery * (kClicks + 1) + 0.5;
    while (Now() < until) {
        const double pos = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
        if (next <= kClicks && pos >= next * kEvery) {
            byPosition.push_back(Now());
            ++next;
        }
        const DWORD level = BASS_ChannelGetLevel(h);
        const bool now = level != DWORD(-1) && (level & 0xFFFF) > 8000;
        if (now && !loud)
            byLevel.push_back(Now());
        loud = now;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    sink.join();
    Report("position", byPosition, heard);
    Report("level", byLevel, heard);
    BASS_StreamFree(h);
    FreeBass();
    return 0;
}
