#pragma once
// What the playback session needs of a player. The real one is TBassSimpleFX behind
// TBassPlayerAdapter; the session's tests use a fake.
//
// Contract (UI thread only):
// - Play(source) opens `source` unless it is the one open, and starts it. A network open may
//   finish later: until it ends, Opening() is true and Status() is -1; then exactly one of
//   StreamError or (Title, Play) is reported for the newest request only. An older player may
//   also report everything before Play returns. Callers assume nothing after Play returns.
// - A newer Play, a Stop, or a Pause with nothing open supersede a pending open silently.
// - Events are reported on the UI thread, never from inside the listener itself.
#include "audio/PlayerStatus.h"

#include <QString>
#include <functional>

class IPlayer {
public:
    enum class Event {
        Title,        // the title changed (network sources: "Loading ..." first)
        Play,         // the source started or resumed
        EndPlay,      // the source ended; the player has stopped and closed it
        StreamError,  // the source could not be opened
    };
    using Listener = std::function<void(Event)>;

    virtual ~IPlayer() = default;
    virtual void SetListener(Listener listener) = 0;
    virtual void Play(const QString& source) = 0;
    virtual void Pause() = 0;  // pauses, or resumes when paused
    virtual void Stop() = 0;
    virtual int Status() const = 0;  // one of PlayerStatus
    virtual bool Opening() const = 0;  // a network open is pending
    virtual bool Radio() const = 0;    // the open (or opening) source is a network stream
    virtual QString Title() const = 0;
    virtual QString FileName() const = 0;  // the source last asked for
};
