// Loading the two list documents into the session's lists, and showing them in the views.
#include "TListModel.h"
#include "TfMain.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"

void TfMain::FillPlayList()
{
    // A document that cannot be read throws here and leaves the list and the view as they were.
    FSession->FillPlayList();
}

void TfMain::FillRadioPlaylist()
{
    FSession->FillRadioPlaylist();
}

void TfMain::ShowList(TPlaybackSession::List list)
{
    if (list == TPlaybackSession::List::Tracks) {
        const TPlayList& p = FSession->PlayList();
        lvPlayListModel->SetSource({ &p.Column(TPlayList::ttTrack), &p.Column(TPlayList::ttArtist),
                                     &p.Column(TPlayList::ttAlbum), nullptr },
                                   p.Count());
        lvPlayListModel->SetMarkedRow(FSession->MarkedRow(list));
        return;
    }
    const TRadioPlayList& r = FSession->RadioPlayList();
    lvRadioPlaylistModel->SetSource({ &r.Column(TRadioPlayList::ttTitle), &r.Column(TRadioPlayList::ttGenre) },
                                    r.Count());
    lvRadioPlaylistModel->SetMarkedRow(FSession->MarkedRow(list));
}
