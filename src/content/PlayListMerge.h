#pragma once
// Folding a downloaded list into the current one; plain functions over the two lists.
#include <QList>

class TPlayList;
class TRadioPlayList;

struct PlayListMergeResult {
    enum TKind {
        Patched,    // same number of tracks: entries were updated in place
        NewTracks,  // the first NewCount entries of the download are new; take the download
        Shorter,    // fewer tracks than before: take the download as it is
    };
    TKind Kind = Patched;
    int NewCount = 0;             // NewTracks: how many came in at the top
    // NewTracks: below the new tracks the old ones follow in their order with the same track,
    // artist and album (all that a row shows), so a view may insert the new rows above its own.
    bool OldRowsFollow = false;
    QList<int> ChangedRows;       // Patched: rows whose track, artist or album changed
    bool CurrentSourceChanged = false;  // Patched: the source of row `currentRow` changed
};

// With as many tracks in `downloaded` as in `current`, copies every differing track, artist,
// album, link and source (exact comparison) into `current` and reports it; the duration is not
// compared. With more or fewer, `current` is left alone and the kind says what to do; with more,
// the old rows are compared with the tail of the download (OldRowsFollow).
PlayListMergeResult MergePlayList(TPlayList& current, const TPlayList& downloaded, int currentRow);

// The row that stays current once `rowCount` rows replace a longer list.
int RowAfterShrink(int currentRow, int rowCount);

enum class RadioRefreshAction {
    Keep,            // another number of stations: the list in memory stays
    Reload,          // take the new list and mark the current station
    ReloadRestart,   // the playing station's address changed: stop, take the list, play again
    ReloadRetitle,   // the playing station stays: take the list and show its title again
};

// `playing`: radio mode with the player playing or paused.
RadioRefreshAction ChooseRadioRefresh(const TRadioPlayList& current, const TRadioPlayList& downloaded,
                                      int currentStream, bool playing);
