/*
 * Adapts a TBassSimple player to the IPlayer interface the session uses, and stands in for it
 * until Attach supplies one. Before attachment, Play keeps only the latest source in FPending,
 * Stop clears it, and the queries report that kept source as an open in progress. Attach routes
 * the player's four callbacks into the single listener and then replays the kept source. The
 * destructor clears those callbacks, because each one captures this.
 */
#include "TBassPlayerAdapter.h"

#include "audio/TBassSimple.h"

#include <utility>

namespace {
// A player that reports its pending network open answers for it; one whose open runs to its
// end inside Play never has one pending once Play has returned.
template <class P> bool PendingOpen(const P& player)
{
    // The requires-expression picks the branch at compile time, so this compiles for a player type
    // with or without Opening(); without it the answer is false.
    if constexpr (requires { player.Opening(); })
        return player.Opening();
    else
        return false;
}
}

TBassPlayerAdapter::TBassPlayerAdapter(TBassSimple* player)
{
    if (player)
        Attach(player);
}

void TBassPlayerAdapter::Attach(TBassSimple* player)
{
    if (FPlayer || !player)
        return;
    FPlayer = player;
    // raise(e) builds one callback per event, and FListener is read only when the player fires, so
    // SetListener may be called before or after Attach.
    const auto raise = [this](Event e) {
        return [this, e](TBassSimple*) {
            if (FListener)
                FListener(e);
        };
    };
    FPlayer->OnTitleChange = raise(Event::Title);
    FPlayer->OnPlay = raise(Event::Play);
    FPlayer->OnEndPlay = raise(Event::EndPlay);
    FPlayer->OnStreamError = raise(Event::StreamError);
    // std::exchange empties FPending before Play runs, so from then on Opening and FileName answer
    // from the player, not from the kept source.
    if (!FPending.isEmpty())
        FPlayer->Play(std::exchange(FPending, QString()));
}

// The player outlives the adapter, so its callbacks are cleared here; otherwise they would call
// lambdas that capture a destroyed this.
TBassPlayerAdapter::~TBassPlayerAdapter()
{
    if (!FPlayer)
        return;
    FPlayer->OnTitleChange = nullptr;
    FPlayer->OnPlay = nullptr;
    FPlayer->OnEndPlay = nullptr;
    FPlayer->OnStreamError = nullptr;
}

void TBassPlayerAdapter::SetListener(Listener listener) { FListener = std::move(listener); }

void TBassPlayerAdapter::Play(const QString& source)
{
    if (FPlayer)
        FPlayer->Play(source);
    else
        FPending = source;
}

void TBassPlayerAdapter::Pause()
{
    if (FPlayer)
        FPlayer->Pause();
}

void TBassPlayerAdapter::Stop()
{
    if (FPlayer)
        FPlayer->Stop();
    else
        FPending.clear();
}

// -1 stands for no player attached.
int TBassPlayerAdapter::Status() const { return FPlayer ? FPlayer->Status() : -1; }
bool TBassPlayerAdapter::Opening() const { return FPlayer ? PendingOpen(*FPlayer) : !FPending.isEmpty(); }
bool TBassPlayerAdapter::Radio() const { return FPlayer && FPlayer->Radio(); }
QString TBassPlayerAdapter::Title() const { return FPlayer ? FPlayer->title : QString(); }
QString TBassPlayerAdapter::FileName() const { return FPlayer ? FPlayer->filename() : FPending; }
