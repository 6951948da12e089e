#pragma once
// What is playing, as the desktop is told about it: the media-player interface, the desktop
// notification and the "station — song" tooltips. Plain values and functions, no widgets.
#include "platform/MprisService.h"

#include <QString>
#include <optional>

struct NowPlaying {
    enum class Kind { None, Track, Station, Jingle };
    Kind What = Kind::None;
    int Row = -1;             // row of the item in its list
    QString Track, Artist, Album;  // a track's columns
    QString Station, Genre;        // a station's columns
    QString Song;             // the stream's own title, cleaned; "" until its first metadata
    QString Url;              // the source that plays
    int PlayerStatus = -1;    // the player's Status: -1 nothing open, 0 open, 1 playing, 2 paused
    double LengthSec = 0;     // 0: unknown (a live stream)
    int VolumePercent = 100;  // 0 to 100
    bool Locked = false;      // the controls are locked (the hourly jingle)
    bool HasRows = false;     // the list in use has rows to play

    bool operator==(const NowPlaying&) const = default;
};

// The stream's own title from the player's title: none while it connects ("Loading ..."), none
// when the stream sends no title (the player then shows the source itself), else the title
// cleaned for display.
QString StreamSong(const QString& playerTitle, const QString& source);

// "station — song", the station alone until its first song, "artist - track" for a track;
// "" when nothing is open.
QString NowPlayingText(const NowPlaying& now);

MprisState MprisStateOf(const NowPlaying& now);

struct Bubble {
    QString Summary, Body;
    bool operator==(const Bubble&) const = default;
};

// Which song or track a desktop notification is about: equal keys are the same announcement.
QString AnnouncementKey(const NowPlaying& now);
// The notification for what plays now: the track with its artist and album, or the station
// with its song (its genre until the first song). None while nothing plays, or during the jingle.
std::optional<Bubble> BubbleFor(const NowPlaying& now);
