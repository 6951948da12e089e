// Merging a downloaded 100 000-track list that brings 10 new tracks into the current one, as
// the refresh does it: reading the downloaded playlist.xml, the merge, and the rebuild of the
// shown list view (laid out and painted on the offscreen platform).
// Goal: under 0.5 s per merge, and the heap in use back at its level after the merges
// (the replaced list is released). Baseline in the same run: reading the same document alone.
#include "app/TListModel.h"
#include "app/TListView.h"
#include "app/TfMain.h"
#include "content/PlayListMerge.h"
#include "content/TPlayList.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace {
struct Offline : IConnectivityProbe {
    bool IsOnline() override { return false; }
};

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
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ProgramFolder::SetOverride(dir.path());
    SetConnectivityProbe(std::make_shared<Offline>());
    const QString file = dir.filePath("playlist.xml");
    const int tracks = 100000, fresh = 10, rounds = 5;
    Write(file, PlayListXml(tracks, tracks));
    Write(dir.filePath("radio.xml"), "<radio/>");
    Write(dir.filePath("ads.xml"), "<ads/>");

    QElapsedTimer t;
    t.start();
    { TPlayList baseline(file); }
    const double readMs = t.nsecsElapsed() / 1e6;

    TfMain w { InstallSettings {} };
    w.show();
    app.processEvents();
    const size_t before = HeapInUse();
    double worst = 0, total = 0;
    for (int r = 1; r <= rounds; ++r) {
        Write(file, PlayListXml(tracks + r * fresh, tracks + r * fresh));
        t.restart();
        w.PlayListDownloaded(nullptr);
        w.lvPlayList->viewport()->repaint();
        app.processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        if (w.lvPlayListModel->rowCount() != tracks + r * fresh || w.Session()->CurrentTrack() != r * fresh) {
            std::fprintf(stderr, "merge went wrong: %d rows, current %d\n", w.lvPlayListModel->rowCount(), w.Session()->CurrentTrack());
            return 1;
        }
    }
    const size_t after = HeapInUse();

    // The same steps one by one: reading the download, the merge, the view rebuild.
    double readSum = 0, mergeSum = 0, viewSum = 0;
    for (int r = rounds + 1; r <= 2 * rounds; ++r) {
        Write(file, PlayListXml(tracks + r * fresh, tracks + r * fresh));
        t.restart();
        auto list = std::make_unique<TPlayList>(file);
        readSum += t.nsecsElapsed() / 1e6;
        t.restart();
        // The merge's decision alone on a copy, then the session doing it all (with the view).
        TPlayList copy = w.Session()->PlayList();
        const PlayListMergeResult m = MergePlayList(copy, *list, w.Session()->CurrentTrack());
        (void)m;
        mergeSum += t.nsecsElapsed() / 1e6;
        t.restart();
        w.Session()->PlayListDownloaded(std::move(list));
        w.lvPlayList->viewport()->repaint();
        app.processEvents();
        viewSum += t.nsecsElapsed() / 1e6;
    }
    const double growth = 100.0 * (double(after) - double(before)) / double(before);
    std::printf("merge_bench: %d tracks + %d new, %d rounds\n", tracks, fresh, rounds);
    std::printf("  baseline: reading the document alone      %8.1f ms\n", readMs);
    std::printf("  merge incl. reading and view rebuild: mean %8.1f ms, worst %.1f ms (goal < 500 ms) %s\n",
                total / rounds, worst, worst < 500 ? "OK" : "MISSED");
    std::printf("  steps: reading %.1f ms, merge %.2f ms, view rebuild %.1f ms (means)\n", readSum / rounds,
                mergeSum / rounds, viewSum / rounds);
    std::printf("  heap in use: before %.1f MiB, after %.1f MiB, %+.2f %% for %d more tracks (goal < 2 %%) %s\n",
                before / 1048576.0, after / 1048576.0, growth, rounds * fresh, growth < 2 ? "OK" : "GROWS");
    return 0;
}
