// Loading the two list documents into the list objects and their views.
#include "TListModel.h"
#include "TfMain.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/ProgramFolder.h"

void TfMain::FillPlayList()
{
    // A document that cannot be read throws here and leaves the list and the view as they were.
    auto list = std::make_unique<TPlayList>(ProgramFolder::File(QStringLiteral("playlist.xml")));
    PlayList = std::move(list);
    const TPlayList& p = *PlayList;
    lvPlayListModel->SetSource({ &p.Column(TPlayList::ttTrack), &p.Column(TPlayList::ttArtist),
                                 &p.Column(TPlayList::ttAlbum), nullptr },
                               int(p.Column(TPlayList::ttTrack).size()));
}

void TfMain::FillRadioPlaylist()
{
    auto list = std::make_unique<TRadioPlayList>(ProgramFolder::File(QStringLiteral("radio.xml")));
    RadioPlayList = std::move(list);
    const TRadioPlayList& r = *RadioPlayList;
    lvRadioPlaylistModel->SetSource({ &r.Column(TRadioPlayList::ttTitle), &r.Column(TRadioPlayList::ttGenre) },
                                    int(r.Column(TRadioPlayList::ttURL).size()));
}
