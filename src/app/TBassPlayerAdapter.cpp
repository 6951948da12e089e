#include "TBassPlayerAdapter.h"

#include "audio/TBassSimple.h"

namespace {
// A player that reports its pending network open answers for it; one whose open runs to its
// end inside Play never has one pending once Play has returned.
template <class P> bool PendingOpen(const P& player)
{
    if constexpr (requires { player.Opening(); })
        return player.Opening();
    else
        return false;
}
}

TBassPlayerAdapter::TBassPlayerAdapter(TBassSimple* player)
    : FPlayer(player)
{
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
}

TBassPlayerAdapter::~TBassPlayerAdapter()
{
    FPlayer->OnTitleChange = nullptr;
    FPlayer->OnPlay = nullptr;
    FPlayer->OnEndPlay = nullptr;
    FPlayer->OnStreamError = nullptr;
}

void TBassPlayerAdapter::SetListener(Listener listener) { FListener = std::move(listener); }
void TBassPlayerAdapter::Play(const QString& source) { FPlayer->Play(source); }
void TBassPlayerAdapter::Pause() { FPlayer->Pause(); }
void TBassPlayerAdapter::Stop() { FPlayer->Stop(); }
int TBassPlayerAdapter::Status() const { return FPlayer->Status(); }
bool TBassPlayerAdapter::Opening() const { return PendingOpen(*FPlayer); }
bool TBassPlayerAdapter::Radio() const { return FPlayer->Radio(); }
QString TBassPlayerAdapter::Title() const { return FPlayer->title; }
QString TBassPlayerAdapter::FileName() const { return FPlayer->filename(); }
