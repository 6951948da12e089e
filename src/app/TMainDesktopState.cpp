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

NowPlaying TMainDesktop::Gather() const
{
    NowPlaying n;
    n.VolumePercent = W.tbVolume->value() * 10;
    n.Locked = W.IsRadioAd || !W.pnPlayer->isEnabled();
    n.HasRows = (W.RadioMode ? W.lvRadioPlaylistModel->rowCount() : W.lvPlayListModel->rowCount()) > 0;
    if (!W.b)
        return n;
    n.PlayerStatus = W.b->Status();
    const QString source = W.b->filename();
    const bool opening = W.b->Radio() && W.b->title == QLatin1String("Loading ...");
    if (n.PlayerStatus != 1 && n.PlayerStatus != 2 && !opening)
        return n;
    n.Url = source;
    if (W.IsRadioAd) {
        n.What = NowPlaying::Kind::Jingle;
        return n;
    }
    const int station = W.CurrentStream;
    const int track = W.CurrentTrack;
    if (W.RadioMode && W.RadioPlayList->Column(TRadioPlayList::ttURL).value(station) == source) {
        n.What = NowPlaying::Kind::Station;
        n.Row = station;
        n.Station = CleanTitle(W.RadioPlayList->Column(TRadioPlayList::ttTitle).value(station));
        n.Genre = CleanTitle(W.RadioPlayList->Column(TRadioPlayList::ttGenre).value(station));
        n.Song = StreamSong(W.b->title, source);
    } else if (W.PlayList->Column(TPlayList::ttSrc).value(track) == source) {
        n.What = NowPlaying::Kind::Track;
        n.Row = track;
        n.Track = CleanTitle(W.PlayList->Column(TPlayList::ttTrack).value(track));
        n.Artist = CleanTitle(W.PlayList->Column(TPlayList::ttArtist).value(track));
        n.Album = CleanTitle(W.PlayList->Column(TPlayList::ttAlbum).value(track));
        n.LengthSec = W.b->SecondsLength();
    }
    return n;
}

void TMainDesktop::ConnectTriggers()
{
    // What plays changes with the player's notifications and the listener's commands.
    if (W.b) {
        auto chain = [this](std::function<void(TBassSimple*)>& handler) {
            handler = [this, inner = handler](TBassSimple* sender) {
                if (inner)
                    inner(sender);
                ScheduleUpdate();
            };
        };
        chain(W.b->OnPlay);
        chain(W.b->OnEndPlay);
        chain(W.b->OnTitleChange);
        chain(W.b->OnStreamError);
        chain(W.b->OnStop);
    }
    for (QToolButton* b : {W.bPlay, W.bPause, W.bStop, W.bNext, W.bPrevious, W.tbMainItems[2]})
        connect(b, &QToolButton::clicked, this, &TMainDesktop::ScheduleUpdate);
    connect(W.tmrPlaying, &QTimer::timeout, this, &TMainDesktop::ScheduleUpdate);
}
