// The content refresh: the three downloads and the merge of the lists.
#include "TListModel.h"
#include "TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/PlayListMerge.h"
#include "content/PlayListRefresh.h"
#include "content/TIniFile.h"
#include "content/TLoader.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/ProgramFolder.h"
#include "windows/TfNews.h"

#include <QDateTime>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {
constexpr int PreparePopupDelayMs = 200;
const QString kUpdate = QStringLiteral("Update");
const QString kLastPrefix = QStringLiteral("Последнее обновление ");

QString OptionsFile()
{
    return ProgramFolder::File(QStringLiteral("options.ini"));
}
}

void TfMain::ConnectRefresh()
{
    connect(tbMainItems[3], &QToolButton::clicked, this, &TfMain::tbMainItems3Click);
    FSession->SetRefreshStarter([this] { return StartDownloads(); });
    connect(FSession, &TPlaybackSession::NewTracksFound, this, &TfMain::AnnounceNewTracks);
}

void TfMain::LoadUpdateSettings()
{
    TIniFile ini(OptionsFile());
    ini.Load();
    // A timer interval must stay within what the timer can count (about 596 hours).
    const int hours = ini.ReadInteger(kUpdate, QStringLiteral("Interval"), 1, 1, 596);
    tmrUpdate->setInterval(hours * 3600000);
    tmrUpdate->start();
    const QString last = ini.ReadString(kUpdate, QStringLiteral("Last"), QString());
    if (!last.isEmpty())
        tbMainItems[3]->setToolTip(kLastPrefix + last);
}

QString TfMain::SiteFile(const QString& path) const
{
    return FSettings.SiteUrl.isEmpty() ? QString() : FSettings.SiteUrl + path;
}

void TfMain::StartRefresh()
{
    FSession->StartRefresh(false);
}

bool TfMain::StartDownloads()
{
    // The track list is merged against the saved one: a refresh asked for while the saved lists
    // are read starts when they are in place.
    if (!FListsRead) {
        FRefreshWaiting = true;
        return false;
    }
    if (!IsConnectedToInternet() || PlayerPlaylistLoader || FSettings.SiteUrl.isEmpty())
        return false;
    // This refresh supersedes what an older one still brings (a slow radio or ads download).
    const quint64 generation = ++FRefreshGeneration;
    for (TLoader* older : { RadioPlaylistLoader.data(), FAdsLoader.data() })
        if (older)
            older->Stop();
    const auto make = [this](const char* path, const char* file) {
        auto* loader = new TLoader(this);
        loader->URLFile = SiteFile(QLatin1String(path));
        loader->LocalFile = ProgramFolder::File(QLatin1String(file));
        loader->Limits = FLimits;
        return loader;
    };
    // What the loader reports reaches `downloaded` / `ended` only while this refresh is the newest.
    const auto report = [this, generation](TLoader* loader, void (TfMain::*downloaded)(TLoader*),
                                           void (TfMain::*ended)()) {
        loader->OnDownload = [this, generation, downloaded](TLoader* s) {
            if (generation == FRefreshGeneration)
                (this->*downloaded)(s);
        };
        loader->OnFailure = [this, generation, ended](TLoader*) {
            if (generation == FRefreshGeneration)
                (this->*ended)();
        };
    };
    // Only a document that the program's reader takes replaces the file: each is read on its
    // worker, the track list also merged against the list shown now.
    TLoader* tracks = make("/ovres/playlist.xml", "playlist.xml");
    // 100 000 tracks are about 20 MB of XML.
    tracks->Limits.MaxBodyBytes = std::max(FLimits.MaxBodyBytes, LargeBodyBytes);
    FTracksUpdate = std::make_shared<PlayListUpdate>();
    FMergedAgainst = FSession->PlayListGeneration();
    MergeOnWorker(*tracks, FSession->PlayList(), FTracksUpdate);
    report(tracks, &TfMain::PlayListDownloaded, &TfMain::PlayListRefreshEnded);

    TLoader* stations = make("/ovres/radio.xml", "radio.xml");
    FStationsRead = std::make_shared<TRadioPlayList>();
    ReadOnWorker(*stations, FStationsRead);
    report(stations, &TfMain::RadioListDownloaded, &TfMain::RadioListRefreshEnded);

    TLoader* ads = make("/ovres/ads.xml", "ads.xml");
    FAdsRead = std::make_shared<AdsDocument>();
    CheckAdsOnWorker(*ads, FAdsRead);
    ads->OnDownload = [this, generation](TLoader* s) {
        if (generation == FRefreshGeneration)
            AdsDownloaded(s);
    };

    // The popup that may announce new tracks is built while the downloads run, in a turn of its
    // own (the refresh at start-up begins in the turn that puts the saved lists in place).
    QTimer::singleShot(PreparePopupDelayMs, this, [] { TfNews::Prepare(); });
    PlayerPlaylistLoader = tracks;
    RadioPlaylistLoader = stations;
    FAdsLoader = ads;
    for (TLoader* loader : { tracks, stations, ads })
        loader->start();
    return true;
}

void TfMain::tbMainItems3Click()
{
    FSession->StartRefresh(true);
}

void TfMain::PlayListRefreshEnded()
{
    PlayerPlaylistLoader = nullptr;
    tmrUpdate->stop();
    tmrUpdate->start();
    FSession->PlayListRefreshEnded();
}

void TfMain::RadioListRefreshEnded()
{
    RadioPlaylistLoader = nullptr;
    tmrUpdate->stop();
    tmrUpdate->start();
    FSession->RadioListRefreshEnded();
}

void TfMain::PlayListDownloaded(TLoader*)
{
    // Whatever happens below, this refresh ends here, so that the next one can start.
    const auto end = qScopeGuard([this] { PlayListRefreshEnded(); });

    // Read and merged on the worker; a merge made against a list that has been replaced since is
    // out of date and dropped (the file is already the new one and is read at the next start).
    std::shared_ptr<PlayListUpdate> update = std::exchange(FTracksUpdate, nullptr);
    if (!update || !update->List || FMergedAgainst != FSession->PlayListGeneration())
        return;
    FSession->PlayListMerged(std::move(*update));
}

void TfMain::AnnounceNewTracks(int count)
{
    QStringList lines;
    const TPlayList& p = FSession->PlayList();
    for (int i = 0; i < count && i < p.Count(); ++i)
        lines << p.Column(TPlayList::ttTrack)[i] + QStringLiteral(" / ") + p.Column(TPlayList::ttArtist)[i]
                + QStringLiteral(" / ") + p.Column(TPlayList::ttAlbum)[i];
    TfNews::ShowLines(lines);

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // The file is replaced with a wait for the disk: not on the UI thread.
    if (!FOptionsWriter)
        FOptionsWriter = std::make_shared<TIniWriter>(OptionsFile());
    FOptionsWriter->WriteString(kUpdate, QStringLiteral("Last"), stamp);
    tbMainItems[3]->setToolTip(kLastPrefix + stamp);
}

void TfMain::RadioListDownloaded(TLoader*)
{
    const auto end = qScopeGuard([this] { RadioListRefreshEnded(); });

    std::shared_ptr<TRadioPlayList> read = std::exchange(FStationsRead, nullptr);
    if (read)
        FSession->RadioListDownloaded(std::make_unique<TRadioPlayList>(std::move(*read)));
}

void TfMain::AdsDownloaded(TLoader*)
{
    FAdsLoader = nullptr;
    std::shared_ptr<AdsDocument> read = std::exchange(FAdsRead, nullptr);
    if (!read)
        return;
    FAds = std::move(*read);
    ShowAds();
}
