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

void TfMain::ShowList(TPlaybackSession::List list, bool sameRows)
{
    if (list == TPlaybackSession::List::Tracks) {
        const TPlayList& p = FSession->PlayList();
        std::vector<const QStringList*> columns { &p.Column(TPlayList::ttTrack), &p.Column(TPlayList::ttArtist),
                                                  &p.Column(TPlayList::ttAlbum), nullptr };
        if (sameRows && p.Count() == lvPlayListModel->rowCount())
            lvPlayListModel->Repoint(std::move(columns));
        else
            lvPlayListModel->SetSource(std::move(columns), p.Count());
        lvPlayListModel->SetMarkedRow(FSession->MarkedRow(list));
        return;
    }
    const TRadioPlayList& r = FSession->RadioPlayList();
    lvRadioPlaylistModel->SetSource({ &r.Column(TRadioPlayList::ttTitle), &r.Column(TRadioPlayList::ttGenre) },
                                    r.Count());
    lvRadioPlaylistModel->SetMarkedRow(FSession->MarkedRow(list));
}
