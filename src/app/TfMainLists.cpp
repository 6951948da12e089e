// Loading the two list documents into the session's lists, and showing them in the views.
#include "TListModel.h"
#include "TfMain.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/AppError.h"
#include "platform/ProgramFolder.h"
#include "platform/ThreadHandOver.h"
#include "windows/Dialogs.h"

#include <QThread>
#include <exception>
#include <utility>

// What the start-up's worker read: each list, or the message of the error that kept it out.
struct SavedLists {
    std::unique_ptr<TPlayList> Tracks;
    QString TracksError;
    std::unique_ptr<TRadioPlayList> Stations;
    QString StationsError;
};

namespace {
// Runs `read` and gives its error's message; "" when it read. No exception leaves the worker.
template <class F> QString Catch(F&& read)
{
    try {
        read();
    } catch (const AppError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}
}

const QString TfMain::SavedListsReader = QStringLiteral("SavedListsReader");

void TfMain::FillPlayList()
{
    // A document that cannot be read throws here and leaves the list and the view as they were.
    FSession->FillPlayList();
}

void TfMain::FillRadioPlaylist()
{
    FSession->FillRadioPlaylist();
}

void TfMain::ReadSavedLists()
{
    // 100 000 tracks take half a second to read: a worker reads both files while the window
    // shows, and SavedListsRead puts them in place in one step.
    const quint64 ticket = ++FListsTicket;
    const quint64 against = FSession->PlayListGeneration();
    auto out = std::make_shared<SavedLists>();
    const QString tracks = ProgramFolder::File(QStringLiteral("playlist.xml"));
    const QString stations = ProgramFolder::File(QStringLiteral("radio.xml"));
    QThread* reader = QThread::create([out, tracks, stations] {
        out->TracksError = Catch([&] { out->Tracks = std::make_unique<TPlayList>(tracks); });
        out->StationsError = Catch([&] { out->Stations = std::make_unique<TRadioPlayList>(stations); });
        ThreadHandOver::Release(out.get());
    });
    reader->setObjectName(SavedListsReader);
    reader->setParent(this);
    // Runs on the UI thread when the worker has ended; nothing arrives once the window is gone
    // (it waits for its readers). A newer read supersedes this one.
    connect(reader, &QThread::finished, this, [this, reader, ticket, against, out] {
        reader->deleteLater();
        ThreadHandOver::Acquire(out.get());
        if (ticket == FListsTicket)
            SavedListsRead(*out, against);
    });
    FListsRead = false;
    reader->start();
}

void TfMain::SavedListsRead(SavedLists& read, quint64 against)
{
    FListsRead = true;
    // A list that cannot be read is reported in the error box, in the order of the files; a
    // list put in place since the read began is newer than the saved one and stays.
    if (!read.Tracks)
        Dialogs::Error(this, read.TracksError);
    else if (FSession->PlayListGeneration() == against) {
        FSession->SetPlayList(std::move(read.Tracks));
        MarkCurrentTrack(FSession->CurrentTrack());
    }
    if (!read.Stations)
        Dialogs::Error(this, read.StationsError);
    else if (FSession->RadioPlayList().Count() == 0) {
        // Taken as a first station list: the station of the hour is marked, and played when
        // radio mode was switched on before the list was there.
        FSession->RadioListDownloaded(std::move(read.Stations));
    }
    // What waited for the lists: the first refresh merges against the saved track list.
    if (std::exchange(FRefreshWaiting, false))
        FSession->StartRefresh(FSession->UpdateHandMode());
}

void TfMain::ShowList(TPlaybackSession::List list, bool sameRows, int newAtTop)
{
    if (list == TPlaybackSession::List::Tracks) {
        const TPlayList& p = FSession->PlayList();
        std::vector<const QStringList*> columns { &p.Column(TPlayList::ttTrack), &p.Column(TPlayList::ttArtist),
                                                  &p.Column(TPlayList::ttAlbum), nullptr };
        // Rows kept are not rebuilt: the view keeps what it shows, its selection and its place.
        if (sameRows && p.Count() == lvPlayListModel->rowCount() + newAtTop)
            lvPlayListModel->InsertAtTop(std::move(columns), newAtTop);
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
