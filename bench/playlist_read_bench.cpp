// Reading a track list: our reader against libxml2's xmllint on the same file.
//   playlist_read_bench FILE   prints the best of five reads of FILE with TPlayList.
#include "content/TPlayList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: playlist_read_bench FILE\n");
        return 2;
    }
    qint64 best = -1;
    int rows = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        TPlayList list(QString::fromLocal8Bit(argv[1]));
        const qint64 ms = t.elapsed();
        rows = list.Count();
        best = best < 0 ? ms : qMin(best, ms);
    }
    std::printf("TPlayList: %d items in %lld ms (best of 5)\n", rows, best);
    return 0;
}
