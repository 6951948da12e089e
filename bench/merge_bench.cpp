// Merging a downloaded 100 000-track list that brings 10 new tracks into the current one, as the
// refresh does it: reading the downloaded playlist.xml and merging it on a worker thread, then
// swapping the list view's model on the UI thread and letting the view lay out and paint
// (offscreen) as the event loop does it in the program.
// Goals: read + merge + view swap under 0.5 s and at most 1.2 x `xmllint --noout --stream` on the
// same file in the same run; the longest stop of the UI thread meanwhile at most 16 ms; the heap
// in use back at its level after the merges (the replaced list is released).
//
// Each round runs xmllint on the round's file right before the refresh reads it, so both meet the
// same load. Wall times on a busy machine include waiting for a processor, so the processor time
// each side used is printed too, and the longest UI gap is set against the longest gap of the same
// timer while nothing at all happens (what the machine alone costs).
#include "app/TListModel.h"
#include "app/TListView.h"
#include "content/PlayListRefresh.h"
#include "content/TPlayList.h"
#include "../tests/support/StallProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>

namespace {
// Tracks first..first+count-1, newest first, as the label's site lists them.
QByteArray PlayListXml(int newest, int count)
{
    QByteArray p = "<playlist>\n";
    p.reserve(count * 260);
    for (int id = newest; id > newest - count; --id) {
        const QByteArray n = QByteArray::number(id);
        p += "<item><song src=\"http://127.0.0.1/music/" + n + ".mp3\" track=\"Track number " + n
            + "\" duration=\"3:45\"/><info artist=\"Artist of " + n + "\" album=\"Album of " + n
            + "\"/><itunes link=\"http://127.0.0.1/itunes/" + n + "\"/></item>\n";
    }
    return p + "</playlist>\n";
}

void Write(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ChildrenCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Timing {
    double wallMs = -1, cpuMs = 0;
};

Timing Xmllint(const QString& file)
{
    Timing r;
    const double cpu = ChildrenCpuMs();
    QElapsedTimer t;
    t.start();
    if (QProcess::execute("xmllint", { "--noout", "--stream", file }) != 0)
        return r;
    r.wallMs = t.nsecsElapsed() / 1e6;
    r.cpuMs = ChildrenCpuMs() - cpu;
    return r;
}

// Counts the paints of the list, to know when the swapped-in list is on screen.
class PaintedView : public TListView {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        TListView::paintEvent(e);
        ++Paints;
    }
};

struct View {
    TListModel model { { "Трек", "Артист", "Альбом", "Инфо" }, true };
    PaintedView view;
    std::unique_ptr<TPlayList> list;
    View()
    {
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
    }
    // The UI thread's half of the refresh, as the window does it: the new list replaces the old in
    // one step, its new rows inserted above the old ones when those follow unchanged (else the
    // model is reset); the view lays out and paints when the event loop comes round.
    void Swap(std::unique_ptr<TPlayList> fresh, int newAtTop = -1)
    {
        list.swap(fresh);
        std::vector<const QStringList*> columns { &list->Column(TPlayList::ttTrack),
                                                  &list->Column(TPlayList::ttArtist),
                                                  &list->Column(TPlayList::ttAlbum), nullptr };
        if (newAtTop >= 0 && list->Count() == model.rowCount() + newAtTop)
            model.InsertAtTop(std::move(columns), newAtTop);
        else
            model.SetSource(std::move(columns), list->Count());
        ReleaseInBackground(std::move(fresh));  // the old list, as the program does
    }
};

// Runs the event loop until `done` says so (checked every millisecond).
void RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    if (!done())
        loop.exec();
}

struct Round {
    double workerMs = 0, workerCpuMs = 0, swapCpuMs = 0, totalMs = 0, gapMs = 0, busyMs = 0;
    int rows = 0;
};

// One refresh as the program runs it: worker thread, then the swap on the UI thread, until the
// view has painted the new list; a 1 ms UI timer watches for stops meanwhile.
Round Refresh(View& v, const QString& file)
{
    Round r;
    StallProbe probe;
    QElapsedTimer t;
    t.start();
    PlayListUpdate update;
    bool merged = false;
    QThread* worker = QThread::create([&] {
        QElapsedTimer w;
        w.start();
        const double cpu = ThreadCpuMs();
        update = ReadAndMergePlayList(file, *v.list);
        r.workerCpuMs = ThreadCpuMs() - cpu;
        r.workerMs = w.nsecsElapsed() / 1e6;
    });
    int paintsBefore = 0;
    QObject::connect(worker, &QThread::finished, worker, [&] {
        const double cpu = ThreadCpuMs();
        const PlayListMergeResult& m = update.Merge;
        v.Swap(std::move(update.List),
               m.Kind == PlayListMergeResult::NewTracks && m.OldRowsFollow ? m.NewCount : -1);
        r.swapCpuMs = ThreadCpuMs() - cpu;
        paintsBefore = v.view.Paints;
        merged = true;
    });
    worker->start();
    RunUntil([&] { return merged && v.view.Paints > paintsBefore; });
    r.totalMs = t.nsecsElapsed() / 1e6;
    // The gap that holds the paint ends with the probe's next tick.
    const int ticks = probe.Ticks();
    RunUntil([&] { return probe.Ticks() > ticks + 1; });
    worker->wait();
    delete worker;
    r.gapMs = probe.LongestGapMs();
    r.busyMs = probe.LongestBusyMs();
    r.rows = v.model.rowCount();
    return r;
}

// The longest gap of the probe's timer over `ms` with nothing else to do.
double IdleGapMs(int ms)
{
    StallProbe probe;
    QElapsedTimer t;
    t.start();
    RunUntil([&] { return t.elapsed() >= ms; });
    return probe.LongestGapMs();
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath("playlist.xml");
    const int tracks = 100000, fresh = 10, rounds = 5;
    Write(file, PlayListXml(tracks, tracks));

    View v;
    v.Swap(std::make_unique<TPlayList>(file));
    RunUntil([&] { return v.view.Paints > 0; });
    QElapsedTimer t;
    t.start();
    const double readCpu = ThreadCpuMs();
    { TPlayList alone(file); }
    const double readMs = t.nsecsElapsed() / 1e6, readCpuMs = ThreadCpuMs() - readCpu;

    QThreadPool::globalInstance()->waitForDone();
    const size_t before = HeapInUse();
    const double idleGap = IdleGapMs(1000);
    Round worst, sum;
    Timing lintBest, lintSum;
    double worstPaired = 0;  // ours / xmllint's within one round, the worst round
    for (int r = 1; r <= rounds; ++r) {
        Write(file, PlayListXml(tracks + r * fresh, tracks + r * fresh));
        const Timing lint = Xmllint(file);
        if (lint.wallMs < 0) {
            std::fprintf(stderr, "xmllint failed\n");
            return 1;
        }
        if (lintBest.wallMs < 0 || lint.wallMs < lintBest.wallMs)
            lintBest = lint;
        lintSum.wallMs += lint.wallMs;
        lintSum.cpuMs += lint.cpuMs;
        const Round m = Refresh(v, file);
        worstPaired = std::max(worstPaired, m.totalMs / lint.wallMs);
        if (m.rows != tracks + r * fresh) {
            std::fprintf(stderr, "merge went wrong: %d rows\n", m.rows);
            return 1;
        }
        worst.totalMs = std::max(worst.totalMs, m.totalMs);
        worst.gapMs = std::max(worst.gapMs, m.gapMs);
        worst.busyMs = std::max(worst.busyMs, m.busyMs);
        worst.swapCpuMs = std::max(worst.swapCpuMs, m.swapCpuMs);
        sum.totalMs += m.totalMs;
        sum.workerMs += m.workerMs;
        sum.workerCpuMs += m.workerCpuMs;
        sum.swapCpuMs += m.swapCpuMs;
    }
    QThreadPool::globalInstance()->waitForDone();  // the replaced lists are released there
    const size_t after = HeapInUse();
    const double growth = 100.0 * (double(after) - double(before)) / double(before);
    const double lintMean = lintSum.wallMs / rounds;
    const double mean = sum.totalMs / rounds;
    const double ratio = worst.totalMs / lintBest.wallMs;
    std::printf("merge_bench: %d tracks + %d new, %d rounds, file %lld bytes\n", tracks, fresh, rounds,
                QFile(file).size());
    std::printf("  baseline: xmllint --noout --stream            best %7.1f ms, mean %7.1f ms, processor %7.1f ms (mean)\n",
                lintBest.wallMs, lintMean, lintSum.cpuMs / rounds);
    std::printf("  our reader alone (no earlier list to share with)      %7.1f ms, processor %7.1f ms\n", readMs,
                readCpuMs);
    std::printf("  read + merge + view swap until painted: mean %.1f ms, worst %.1f ms (goal < 500 ms) %s\n", mean,
                worst.totalMs, worst.totalMs < 500 ? "OK" : "MISSED");
    std::printf("  against xmllint --stream on the same file right before: worst round %.2f x (goal <= 1.2 x) %s;"
                " mean / mean %.2f x; our worst / its best %.2f x; processor time %.2f x\n",
                worstPaired, worstPaired <= 1.2 ? "OK" : "MISSED", mean / lintMean, ratio,
                sum.workerCpuMs / lintSum.cpuMs);
    std::printf("  steps: read + merge on the worker %.1f ms (processor %.1f ms); the swap itself on the UI thread"
                " %.2f ms processor (means)\n",
                sum.workerMs / rounds, sum.workerCpuMs / rounds, sum.swapCpuMs / rounds);
    std::printf("  longest UI gap during a refresh: %.1f ms (goal <= 16 ms) %s; UI thread's own processor time"
                " within one gap at most %.1f ms; the same timer with nothing to do: %.1f ms\n",
                worst.gapMs, worst.gapMs <= 16 ? "OK" : "MISSED", worst.busyMs, idleGap);
    std::printf("  heap in use: before %.1f MiB, after %.1f MiB, %+.2f %% for %d more tracks (goal < 2 %%) %s\n",
                before / 1048576.0, after / 1048576.0, growth, rounds * fresh, growth < 2 ? "OK" : "GROWS");
    return 0;
}
