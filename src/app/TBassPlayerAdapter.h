#pragma once
// The real player as the session sees it. Does not own the player.
// It may stand in before the player exists (the sound device is opened after the window is
// first drawn): a Play until then is kept, the newest one wins, reported as a pending open,
// and handed to the player when Attach brings it; Stop drops it.
#include "IPlayer.h"

#include <QString>

class TBassSimple;

class TBassPlayerAdapter : public IPlayer {
public:
    explicit TBassPlayerAdapter(TBassSimple* player = nullptr);
    // Takes the player (once); a kept Play goes to it now.
    void Attach(TBassSimple* player);
    bool Attached() const { return FPlayer != nullptr; }
    ~TBassPlayerAdapter() override;
    void SetListener(Listener listener) override;
    void Play(const QString& source) override;
    void Pause() override;
    void Stop() override;
    int Status() const override;
    bool Opening() const override;
    bool Radio() const override;
    QString Title() const override;
    QString FileName() const override;

private:
    TBassSimple* FPlayer = nullptr;
    Listener FListener;
    QString FPending;  // the newest Play before the player exists
};
