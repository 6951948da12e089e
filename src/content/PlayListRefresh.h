#pragma once
// The worker's half of a list refresh: reading a downloaded list and folding it into a copy of
// the current one, so that the UI thread only swaps the result in.
#include "PlayListMerge.h"
#include "TPlayList.h"
#include "TRadioPlayList.h"

#include <QString>
#include <memory>

class TLoader;
struct AdsDocument;

// A downloaded track list merged against the list that was current when the download started.
struct PlayListUpdate {
    std::unique_ptr<TPlayList> List;  // the list to show next: the patched copy or the download
    PlayListMergeResult Merge;        // what changed (ChangedRows, NewCount; no current row)
};

// Reads `file` as a track list (throws AppError as TPlayList does) and merges it into a copy of
// `current` (the copy shares its strings until an entry changes). Entries of the download that
// equal entries of `current` share their strings too, so unchanged tracks cost no allocation
// here and nothing to free later. Any thread; `current` must not change meanwhile.
PlayListUpdate ReadAndMergePlayList(const QString& file, const TPlayList& current);

// Makes `loader` read and merge its downloaded track list on its own thread before the list
// replaces the file: a list that does not read fails the download, one that does is left in
// `*out` for OnDownload. `current` is copied now (cheaply: the columns are shared).
void MergeOnWorker(TLoader& loader, const TPlayList& current, std::shared_ptr<PlayListUpdate> out);

// Releases a list that was replaced on a pool thread: freeing 100 000 entries takes long enough
// to be seen on the UI thread. The global pool is joined when the application ends.
void ReleaseInBackground(std::unique_ptr<TPlayList> list);

// The same checks for the other documents: the file is read by the program's own reader and the
// download fails when that throws. The read result is left in `*out` when given.
void ReadOnWorker(TLoader& loader, std::shared_ptr<TRadioPlayList> out);
void CheckAdsOnWorker(TLoader& loader, std::shared_ptr<AdsDocument> out = nullptr);
