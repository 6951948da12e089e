#include "PlayListMerge.h"

#include "TPlayList.h"
#include "TRadioPlayList.h"

#include <algorithm>
#include <utility>

namespace {
// Whether `current` is the tail of `downloaded` after `n` new entries, in the columns a row shows.
bool OldRowsFollow(const TPlayList& current, const TPlayList& downloaded, int n)
{
    using T = TPlayList;
    for (T::TTitle c : { T::ttTrack, T::ttArtist, T::ttAlbum }) {
        const QStringList& old = current.Column(c);
        const QStringList& fresh = downloaded.Column(c);
        if (fresh.size() - n != old.size())
            return false;
        for (qsizetype i = 0; i < old.size(); ++i)
            if (old[i] != fresh[i + n])
                return false;
    }
    return true;
}
}

PlayListMergeResult MergePlayList(TPlayList& current, const TPlayList& downloaded, int currentRow)
{
    PlayListMergeResult r;
    const int oldCount = current.Count();
    const int n = downloaded.Count() - oldCount;
    if (n > 0) {
        r.Kind = PlayListMergeResult::NewTracks;
        r.NewCount = n;
        r.OldRowsFollow = OldRowsFollow(current, downloaded, n);
        return r;
    }
    if (n < 0) {
        r.Kind = PlayListMergeResult::Shorter;
        return r;
    }
    using T = TPlayList;
    for (int i = 0; i < oldCount; ++i) {
        bool shown = false;
        for (T::TTitle c : { T::ttSrc, T::ttTrack, T::ttArtist, T::ttAlbum, T::ttLink }) {
            const QString& fresh = downloaded.Column(c)[i];
            // Compared through a const list: writing detaches a shared column, so only a
            // column with a change is copied.
            if (std::as_const(current).Column(c)[i] == fresh)
                continue;
            current.Column(c)[i] = fresh;
            if (c == T::ttSrc && i == currentRow)
                r.CurrentSourceChanged = true;
            shown |= c == T::ttTrack || c == T::ttArtist || c == T::ttAlbum;
        }
        if (shown)
            r.ChangedRows << i;
    }
    return r;
}

int RowAfterShrink(int currentRow, int rowCount)
{
    if (currentRow < rowCount)
        return std::max(currentRow, 0);
    return std::max(rowCount - 1, 0);
}

RadioRefreshAction ChooseRadioRefresh(const TRadioPlayList& current, const TRadioPlayList& downloaded,
                                      int currentStream, bool playing)
{
    if (current.Count() != downloaded.Count())
        return RadioRefreshAction::Keep;
    if (!playing)
        return RadioRefreshAction::Reload;
    // A current station outside the list (a schedule shorter than 24 hours) has nothing to
    // compare or to show.
    if (currentStream < 0 || currentStream >= current.Count())
        return RadioRefreshAction::Reload;
    const auto url = TRadioPlayList::ttURL;
    if (current.Column(url)[currentStream] != downloaded.Column(url)[currentStream])
        return RadioRefreshAction::ReloadRestart;
    return RadioRefreshAction::ReloadRetitle;
}
