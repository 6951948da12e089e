// What plays, as TMainDesktop reads it from the window's state, and the signals after which it
// reads it again.
#include "TMainDesktop.h"

#include "TDesktopBridge.h"
#include "TListModel.h"
#include "TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/CleanTitle.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"

#include <QFrame>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

// Fills the record in stages and stops at the first stage with nothing more to add. Without a
// player, only volume, lock and rows are set. Outside statuses 1 and 2, and while not opening,
// only the status is added. The jingle adds its URL but no row or titles.
NowPlaying TMainDesktop::Gather() const
{
    const TPlaybackSession& s = *W.Session();
    NowPlaying n;
    // The bar's value times ten: a bar at 7 reports 70 percent.
    n.VolumePercent = W.tbVolume->value() * 10;
    n.Locked = s.Locked();
    // Only the list of the current mode counts: in radio mode with no station URLs this is false,
    // even when tracks exist.
    n.HasRows = s.RadioMode() ? !s.RadioPlayList().Column(TRadioPlayList::ttURL).isEmpty()
                              : !s.PlayList().Column(TPlayList::ttSrc).isEmpty();
    if (!W.b)
        return n;
    n.PlayerStatus = W.b->Status();
    const bool opening = s.CurrentState() == TPlaybackSession::State::Opening;
    if (n.PlayerStatus != 1 && n.PlayerStatus != 2 && !opening)
        return n;
    n.Url = W.b->filename();
    if (s.IsRadioAd()) {
        n.What = NowPlaying::Kind::Jingle;
        return n;
    }
    const int row = s.SourceRow();
    // A source played from outside the lists has row -1, so its URL is reported but no row, kind
    // or titles.
    if (row < 0)
        return n;
    n.Row = row;
    if (s.SourceList() == TPlaybackSession::List::Stations) {
        const TRadioPlayList& list = s.RadioPlayList();
        n.What = NowPlaying::Kind::Station;
        // value() gives an empty string for a row past the column's end, so a list that shrank
        // yields empty titles rather than an out-of-range read.
        n.Station = CleanTitle(list.Column(TRadioPlayList::ttTitle).value(row));
        n.Genre = CleanTitle(list.Column(TRadioPlayList::ttGenre).value(row));
        n.Song = StreamSong(W.b->title, n.Url);
    } else {
        const TPlayList& list = s.PlayList();
        n.What = NowPlaying::Kind::Track;
        n.Track = CleanTitle(list.Column(TPlayList::ttTrack).value(row));
        n.Artist = CleanTitle(list.Column(TPlayList::ttArtist).value(row));
        n.Album = CleanTitle(list.Column(TPlayList::ttAlbum).value(row));
        n.LengthSec = W.b->SecondsLength();
    }
    return n;
}

void TMainDesktop::ConnectTriggers()
{
    // The session announces every change of what plays; the volume bar is the window's own.
    using S = TPlaybackSession;
    S* s = W.Session();
    // Each signal only schedules an update. A burst of them, such as the marker, state and status
    // changes of one open, leads to a single update.
    connect(s, &S::StatusLineChanged, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::MarkerMoved, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::ListReplaced, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::PlaybackStarted, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::StreamTitleShown, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::PlaybackPaused, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::DisplayReset, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::LockChanged, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::RadioModeChanged, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::CaptionChanged, this, &TMainDesktop::ScheduleUpdate);
    connect(s, &S::StateChanged, this, &TMainDesktop::ScheduleUpdate);
}
