// Merging a downloaded 100 000-track list that brings 10 new tracks into the current one, as the
// refresh does it: reading the downloaded playlist.xml and merging it on a worker thread, then
// swapping the list view's model on the UI thread (laid out and painted offscreen).
// Goals: read + merge + view swap under 0.5 s and at most 1.2 x `xmllint --noout --stream` on the
// same file in the same run; the longest stop of the UI thread meanwhile at most 16 ms; the heap
// in use back at its level after the merges (the replaced list is released).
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
#include <cstdio>
#include <malloc.h>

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

double XmllintStreamMs(const QString& file)
{
    double best = -1;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (QProcess::execute("xmllint", { "--noout", "--stream", file }) != 0)
            return -1;
        const double ms = t.nsecsElapsed() / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

struct View {
    TListModel model { { "Трек", "Артист", "Альбом", "Инфо" }, true };
    TListView view;
    std::unique_ptr<TPlayList> list;
    View()
    {
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
    }
    // The UI thread's half of the refresh: the new list replaces the old in one step.
    void Swap(std::unique_ptr<TPlayList> fresh)
    {
        list.swap(fresh);
        model.SetSource({ &list->Column(TPlayList::ttTrack), &list->Column(TPlayList::ttArtist),
                          &list->Column(TPlayList::ttAlbum), nullptr },
                        list->Count());
        ReleaseInBackground(std::move(fresh));  // the old list, as the program does
        view.viewport()->repaint();
    }
};

struct Round {
    double workerMs = 0, swapMs = 0, totalMs = 0, gapMs = 0;
    int rows = 0;
};

// One refresh as the program runs it: worker thread, then the swap on the UI thread, while a
// 1 ms UI timer watches for stops.
Round Refresh(View& v, const QString& file)
{
    Round r;
    QEventLoop loop;
    StallProbe probe;
    QElapsedTimer t;
    t.start();
    PlayListUpdate update;
    QThread* worker = QThread::create([&] {
        QElapsedTimer w;
        w.start();
        update = ReadAndMergePlayList(file, *v.list);
        r.workerMs = w.nsecsElapsed() / 1e6;
    });
    QObject::connect(worker, &QThread::finished, &loop, [&] {
        QElapsedTimer s;
        s.start();
        v.Swap(std::move(update.List));
        r.swapMs = s.nsecsElapsed() / 1e6;
        r.totalMs = t.nsecsElapsed() / 1e6;
        loop.quit();
    });
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    r.gapMs = probe.LongestGapMs();
    r.rows = v.model.rowCount();
    return r;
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
    app.processEvents();
    const double xmllint = XmllintStreamMs(file);
    QElapsedTimer t;
    t.start();
    { TPlayList alone(file); }
    const double readMs = t.nsecsElapsed() / 1e6;

    QThreadPool::globalInstance()->waitForDone();
    const size_t before = HeapInUse();
    double worst = 0, total = 0, worstGap = 0, workerSum = 0, swapSum = 0;
    for (int r = 1; r <= rounds; ++r) {
        Write(file, PlayListXml(tracks + r * fresh, tracks + r * fresh));
        const Round m = Refresh(v, file);
        worst = std::max(worst, m.totalMs);
        worstGap = std::max(worstGap, m.gapMs);
        total += m.totalMs;
        workerSum += m.workerMs;
        swapSum += m.swapMs;
        if (m.rows != tracks + r * fresh) {
            std::fprintf(stderr, "merge went wrong: %d rows\n", m.rows);
            return 1;
        }
    }
    QThreadPool::globalInstance()->waitForDone();  // the replaced lists are released there
    const size_t after = HeapInUse();
    const double growth = 100.0 * (double(after) - double(before)) / double(before);
    const double ratio = xmllint > 0 ? worst / xmllint : -1;
    std::printf("merge_bench: %d tracks + %d new, %d rounds, file %lld bytes\n", tracks, fresh, rounds,
                QFile(file).size());
    std::printf("  baseline: xmllint --noout --stream          %8.1f ms (best of 5)\n", xmllint);
    std::printf("  our reader alone                            %8.1f ms\n", readMs);
    std::printf("  read + merge + view swap: mean %.1f ms, worst %.1f ms (goal < 500 ms) %s\n", total / rounds, worst,
                worst < 500 ? "OK" : "MISSED");
    std::printf("  worst against xmllint --stream: %.2f x (goal <= 1.2 x) %s\n", ratio,
                ratio > 0 && ratio <= 1.2 ? "OK" : "MISSED");
    std::printf("  steps: read + merge on the worker %.1f ms, swap on the UI thread %.1f ms (means)\n",
                workerSum / rounds, swapSum / rounds);
    std::printf("  longest UI gap during a refresh: %.1f ms (goal <= 16 ms) %s\n", worstGap,
                worstGap <= 16 ? "OK" : "MISSED");
    std::printf("  heap in use: before %.1f MiB, after %.1f MiB, %+.2f %% for %d more tracks (goal < 2 %%) %s\n",
                before / 1048576.0, after / 1048576.0, growth, rounds * fresh, growth < 2 ? "OK" : "GROWS");
    return 0;
}
