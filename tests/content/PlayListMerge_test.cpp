/*
 * Tests MergePlayList, RowAfterShrink and ChooseRadioRefresh on small playlists written as XML and
 * loaded through TPlayList and TRadioPlayList. T(n) makes a track whose every field carries n, so
 * a test can change one field and see whether the merge notices it. MergePlayList takes the
 * current list by reference, the fresh list and the current row, and returns a kind (NewTracks,
 * Patched or Shorter) with a count, changed rows and flags. In these tests NewTracks and Shorter
 * leave the current list as it was, while a merge of equal length patches it. ChooseRadioRefresh
 * picks an action from the station counts, the playing state and which station changed.
 */
#include "content/PlayListMerge.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"

#include <gtest/gtest.h>

namespace {
struct Track {
    // Duration defaults to "3:00", and T never sets it. Tests change it alone to show it does not
    // affect the result.
    QString src, track, artist, album, link, duration = QStringLiteral("3:00");
};

Track T(int n)
{
    const QString s = QString::number(n);
    return { "http://site/" + s + ".mp3", "Track " + s, "Artist " + s, "Album " + s, "http://link/" + s };
}

TPlayList List(const QList<Track>& tracks)
{
    QString xml = QStringLiteral("<playlist>");
    for (const Track& t : tracks)
        xml += QStringLiteral("<item><song src=\"%1\" track=\"%2\" duration=\"%6\"/><info artist=\"%3\" album=\"%4\"/>"
                              "<itunes link=\"%5\"/></item>")
                   .arg(t.src, t.track, t.artist, t.album, t.link, t.duration);
    TPlayList p;
    p.LoadXmlData((xml + "</playlist>").toUtf8());
    return p;
}

TRadioPlayList Radio(const QStringList& urls)
{
    QString xml = QStringLiteral("<radio>");
    for (int i = 0; i < urls.size(); ++i)
        xml += QStringLiteral("<track url=\"%1\" title=\"Station %2\" genre=\"g\" hour=\"%2\"/>").arg(urls[i]).arg(i);
    TRadioPlayList r;
    r.LoadXmlData((xml + "</radio>").toUtf8());
    return r;
}
}

TEST(PlayListMerge, NewTracksAtTheTopAreCountedAndTheListIsLeftForTheCaller)
{
    TPlayList current = List({ T(1), T(2), T(3) });
    const TPlayList fresh = List({ T(10), T(11), T(1), T(2), T(3) });
    // Two fresh tracks sit above the three old ones, so NewCount is 2. The current list is left
    // alone, for the caller to reload.
    const auto r = MergePlayList(current, fresh, 1);
    EXPECT_EQ(r.Kind, PlayListMergeResult::NewTracks);
    EXPECT_EQ(r.NewCount, 2);
    EXPECT_EQ(current.Column(TPlayList::ttTrack), (QStringList { "Track 1", "Track 2", "Track 3" }));
}

// The old rows follow the new ones when what a row shows is the same, in the same order.
TEST(PlayListMerge, NewTracksTellWhetherTheOldRowsFollowUnchanged)
{
    const TPlayList current = List({ T(1), T(2), T(3) });
    // Each variant differs from an old track in one shown or unshown field. otherLink also changes
    // its duration.
    Track renamed = T(2), otherArtist = T(3), otherAlbum = T(1), otherSource = T(2), otherLink = T(3);
    renamed.track = "Renamed";
    otherArtist.artist = "Someone else";
    otherAlbum.album = "album 1";
    otherSource.src = "http://site/2-remastered.mp3";
    otherLink.link = "http://link/other";
    otherLink.duration = "9:99";
    struct Case {
        const char* name;
        QList<Track> fresh;
        bool follow;
    };
    const Case cases[] = {
        { "new at the top", { T(10), T(11), T(1), T(2), T(3) }, true },
        { "only source, link and duration differ", { T(10), T(1), otherSource, otherLink }, true },
        { "an old track renamed", { T(10), T(1), renamed, T(3) }, false },
        { "an old artist changed", { T(10), T(1), T(2), otherArtist }, false },
        { "an old album changed", { T(10), otherAlbum, T(2), T(3) }, false },
        { "new at the bottom", { T(1), T(2), T(3), T(10) }, false },
        { "old ones in another order", { T(10), T(2), T(1), T(3) }, false },
    };
    for (const Case& c : cases) {
        TPlayList work = current;
        // The merge takes the current list by reference, so each case works on its own copy of it.
        const auto r = MergePlayList(work, List(c.fresh), 0);
        EXPECT_EQ(r.Kind, PlayListMergeResult::NewTracks) << c.name;
        // NewCount is the fresh length minus the three old rows. For example, "new at the bottom"
        // has 4 rows and gives 1, even though the new row is last.
        EXPECT_EQ(r.NewCount, c.fresh.size() - 3) << c.name;
        // In these cases OldRowsFollow is true only when the fresh rows after the new ones show
        // the old track, artist and album in the old order. A different source, link or duration
        // does not break it.
        EXPECT_EQ(r.OldRowsFollow, c.follow) << c.name;
    }
}

TEST(PlayListMerge, SameCountPatchesChangedEntriesInPlace)
{
    TPlayList current = List({ T(1), T(2), T(3), T(4) });
    // Row 0 differs only in duration, row 1 in track and album, row 2 in source, and row 3 in
    // link.
    Track caption = T(2), source = T(3), link = T(4), onlyDuration = T(1);
    caption.track = "Renamed";
    caption.album = "New album";
    source.src = "http://site/3-remastered.mp3";
    link.link = "http://link/other";
    onlyDuration.duration = "9:99";
    const TPlayList fresh = List({ onlyDuration, caption, source, link });

    struct Case {
        int currentRow;
        bool sourceChanged;
    };
    // Row 2 is the row whose source changed, so playing it sets CurrentSourceChanged. Row 0
    // changed only its duration, so playing it does not.
    for (const Case c : { Case { 2, true }, Case { 0, false } }) {
        TPlayList work = current;
        const auto r = MergePlayList(work, fresh, c.currentRow);
        EXPECT_EQ(r.Kind, PlayListMergeResult::Patched);
        // The source and link changes in rows 2 and 3 are still copied, as the column check below
        // shows.
        EXPECT_EQ(r.ChangedRows, QList<int> { 1 });  // only row 1 shows something new
        EXPECT_EQ(r.CurrentSourceChanged, c.sourceChanged) << c.currentRow;
        for (auto col : { TPlayList::ttSrc, TPlayList::ttTrack, TPlayList::ttArtist, TPlayList::ttAlbum, TPlayList::ttLink })
            EXPECT_EQ(work.Column(col), fresh.Column(col)) << col;
        // Row 0's fresh duration "9:99" is not copied either; the old value stays.
        EXPECT_EQ(work.Column(TPlayList::ttDuration)[0], "3:00");  // never compared
    }
}

TEST(PlayListMerge, ComparisonIsExactAndCaseSensitive)
{
    TPlayList current = List({ T(1) });
    Track t = T(1);
    t.artist = "ARTIST 1";
    const auto r = MergePlayList(current, List({ t }), 0);
    // "ARTIST 1" differs from "Artist 1" only in case. It is still reported as changed and copied
    // into the list.
    EXPECT_EQ(r.ChangedRows, QList<int> { 0 });
    EXPECT_EQ(current.Column(TPlayList::ttArtist)[0], "ARTIST 1");
}

TEST(PlayListMerge, ShorterListIsReportedNotWalked)
{
    TPlayList current = List({ T(1), T(2), T(3) });
    Track changed = T(1);
    changed.track = "x";
    // One fresh row against three old ones gives Shorter, and the changed title in row 0 is not
    // applied.
    const auto r = MergePlayList(current, List({ changed }), 2);
    EXPECT_EQ(r.Kind, PlayListMergeResult::Shorter);
    EXPECT_EQ(current.Column(TPlayList::ttTrack)[0], "Track 1");
}

TEST(PlayListMerge, RowAfterShrinkStaysOrTakesTheLastRow)
{
    struct Case {
        int current, rows, expected;
    };
    // A row inside the list stays (1 of 3 stays 1). A row at or past the end moves to the last row
    // (5 or 3 of 3 give 2). An empty list or a negative row gives 0.
    for (const Case c : { Case { 1, 3, 1 }, Case { 5, 3, 2 }, Case { 3, 3, 2 }, Case { 4, 0, 0 }, Case { -1, 3, 0 } })
        EXPECT_EQ(RowAfterShrink(c.current, c.rows), c.expected) << c.current << " of " << c.rows;
}

TEST(RadioRefresh, ChoosesByCountPlayingStateAndCurrentAddress)
{
    const TRadioPlayList cur = Radio({ "http://a", "http://b", "http://c" });
    struct Case {
        const char* name;
        TRadioPlayList fresh;
        int stream;
        bool playing;
        RadioRefreshAction expected;
    };
    // The current list holds a, b and c, and stream 1 is b. A different station count gives Keep
    // whatever plays. With the same count: not playing gives Reload, a change to the playing
    // station's address gives ReloadRestart, a change elsewhere gives ReloadRetitle, and an index
    // outside the list gives Reload.
    const Case cases[] = {
        { "more stations", Radio({ "http://a", "http://b", "http://c", "http://d" }), 1, true, RadioRefreshAction::Keep },
        { "fewer stations", Radio({ "http://x" }), 0, false, RadioRefreshAction::Keep },
        { "same, not playing", Radio({ "http://a", "http://X", "http://c" }), 1, false, RadioRefreshAction::Reload },
        { "same, playing, address changed", Radio({ "http://a", "http://X", "http://c" }), 1, true,
          RadioRefreshAction::ReloadRestart },
        { "same, playing, other changed", Radio({ "http://X", "http://b", "http://c" }), 1, true,
          RadioRefreshAction::ReloadRetitle },
        { "current outside the list", Radio({ "http://a", "http://b", "http://c" }), 13, true,
          RadioRefreshAction::Reload },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRadioRefresh(cur, c.fresh, c.stream, c.playing), c.expected) << c.name;
}
