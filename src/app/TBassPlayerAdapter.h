#pragma once
// The real player as the session sees it. Does not own the player.
#include "IPlayer.h"

class TBassSimple;

class TBassPlayerAdapter : public IPlayer {
public:
    explicit TBassPlayerAdapter(TBassSimple* player);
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
    TBassSimple* FPlayer;
    Listener FListener;
};
