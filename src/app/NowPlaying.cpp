/*
 * Turns one NowPlaying snapshot into what each outlet shows: the status line, the MPRIS state for
 * the desktop, a key that changes when something new should be announced, and the popup bubble.
 * Each function reads only the snapshot, so they can be called in any order. Player status 1
 * counts as playing, 2 as paused, and anything else as stopped.
 */
#include "NowPlaying.h"

#include "content/CleanTitle.h"

namespace {
const QString kDash = QStringLiteral(" — ");
}

QString StreamSong(const QString& playerTitle, const QString& source)
{
    // The placeholder title shown while a stream opens, or a title that is only the address, means
    // no song is known yet.
    if (playerTitle == QLatin1String("Loading ...") || playerTitle == source)
        return {};
    const QString song = CleanTitle(playerTitle);
    // A cleaned title shorter than two characters counts as no song.
    return song.size() < 2 ? QString() : song;
}

QString NowPlayingText(const NowPlaying& now)
{
    switch (now.What) {
    case NowPlaying::Kind::Station:
        return now.Song.isEmpty() ? now.Station : now.Station + kDash + now.Song;
    case NowPlaying::Kind::Track:
        return now.Artist + QStringLiteral(" - ") + now.Track;
    case NowPlaying::Kind::Jingle:
        return QStringLiteral("Автопереключение радио");
    case NowPlaying::Kind::None:
        break;
    }
    return {};
}

MprisState MprisStateOf(const NowPlaying& now)
{
    MprisState s;
    s.Status = now.PlayerStatus == 1   ? MprisState::Playback::Playing
        : now.PlayerStatus == 2        ? MprisState::Playback::Paused
                                       : MprisState::Playback::Stopped;
    s.Volume = qBound(0, now.VolumePercent, 100) / 100.0;
    s.Url = now.Url;
    switch (now.What) {
    case NowPlaying::Kind::Track:
        s.TrackId = QStringLiteral("/org/orvanta/Track/%1").arg(now.Row);
        s.Title = now.Track;
        if (!now.Artist.isEmpty())
            s.Artists = QStringList{now.Artist};
        s.Album = now.Album;
        // Seconds become microseconds: 3.5 s gives 3 500 000.
        s.LengthUs = qint64(now.LengthSec * 1e6);
        break;
    case NowPlaying::Kind::Station:
        // Players of internet radio show the song as the title and the station as its artist.
        s.TrackId = QStringLiteral("/org/orvanta/Station/%1").arg(now.Row);
        s.Title = now.Song.isEmpty() ? now.Station : now.Song;
        if (!now.Station.isEmpty())
            s.Artists = QStringList{now.Station};
        if (!now.Genre.isEmpty())
            s.Genres = QStringList{now.Genre};
        break;
    case NowPlaying::Kind::Jingle:
        s.TrackId = QStringLiteral("/org/orvanta/Jingle");
        s.Title = NowPlayingText(now);
        break;
    case NowPlaying::Kind::None:
        s.Url.clear();
        break;
    }
    const bool open = now.PlayerStatus == 1 || now.PlayerStatus == 2;
    // Play, next and previous need rows and no lock; pause also needs an open source, and seek an
    // open track whose length is known.
    const bool free = !now.Locked && now.HasRows;
    s.CanPlay = s.CanGoNext = s.CanGoPrevious = free;
    s.CanPause = !now.Locked && open;
    s.CanSeek = !now.Locked && open && now.What == NowPlaying::Kind::Track && s.LengthUs > 0;
    return s;
}

QString AnnouncementKey(const NowPlaying& now)
{
    switch (now.What) {
    case NowPlaying::Kind::Track:
        // The url and title are joined by newlines, so the key changes when either does; jingles
        // and nothing give an empty key.
        return QStringLiteral("track\n%1\n%2").arg(now.Url, now.Track);
    case NowPlaying::Kind::Station:
        return QStringLiteral("station\n%1\n%2").arg(now.Url, now.Song);
    default:
        return {};
    }
}

std::optional<Bubble> BubbleFor(const NowPlaying& now)
{
    // A bubble shows only while playing, and a station without a song shows its genre instead.
    if (now.PlayerStatus != 1)
        return std::nullopt;
    if (now.What == NowPlaying::Kind::Track) {
        QString body = now.Artist;
        if (!now.Album.isEmpty())
            body += (body.isEmpty() ? QString() : kDash) + now.Album;
        return Bubble{now.Track, body};
    }
    if (now.What == NowPlaying::Kind::Station)
        return Bubble{now.Station, now.Song.isEmpty() ? now.Genre : now.Song};
    return std::nullopt;
}
