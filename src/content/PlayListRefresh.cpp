/*
 * Prepares list refreshes off the UI thread. Each ...OnWorker function sets the loader's
 * RefuseHtml and installs a Check callback that reads the downloaded file on the loader's thread
 * and stores the result in an object shared with the caller. ReadAndMergePlayList does the merging
 * for MergeOnWorker, and ReleaseInBackground moves the freeing of a replaced list to the global
 * pool.
 */
#include "PlayListRefresh.h"

#include "AdsDocument.h"
#include "TLoader.h"
#include "platform/ThreadHandOver.h"

#include <QThreadPool>

PlayListUpdate ReadAndMergePlayList(const QString& file, const TPlayList& current)
{
    PlayListUpdate u;
    auto fresh = std::make_unique<TPlayList>(file, current);
    auto patched = std::make_unique<TPlayList>(current);
    // No row is -1, so CurrentSourceChanged stays false here.
    u.Merge = MergePlayList(*patched, *fresh, -1);
    // Only Patched writes into the copy; for NewTracks or Shorter `current` is untouched and the
    // download is shown.
    u.List = u.Merge.Kind == PlayListMergeResult::Patched ? std::move(patched) : std::move(fresh);
    return u;
}

void MergeOnWorker(TLoader& loader, const TPlayList& current, std::shared_ptr<PlayListUpdate> out)
{
    loader.RefuseHtml = true;
    loader.Check = [base = current, out](const QString& file) { *out = ReadAndMergePlayList(file, base); };
}

void ReadOnWorker(TLoader& loader, std::shared_ptr<TRadioPlayList> out)
{
    loader.RefuseHtml = true;
    loader.Check = [out](const QString& file) {
        TRadioPlayList list(file);
        if (out)
            *out = std::move(list);
    };
}

void CheckAdsOnWorker(TLoader& loader, std::shared_ptr<AdsDocument> out)
{
    loader.RefuseHtml = true;
    loader.Check = [out](const QString& file) {
        AdsDocument doc = ReadAdsDocument(file);
        if (out)
            *out = std::move(doc);
    };
}

void ReleaseInBackground(std::unique_ptr<TPlayList> list)
{
    if (!list)
        return;
    // The raw pointer leaves the unique_ptr so that the pool task alone deletes it.
    TPlayList* doomed = list.release();
    ThreadHandOver::Release(doomed);
    QThreadPool::globalInstance()->start([doomed] {
        ThreadHandOver::Acquire(doomed);
        delete doomed;
    });
}
