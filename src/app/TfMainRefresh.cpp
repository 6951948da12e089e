// The content refresh: the three downloads and the merge of the lists.
#include "TListModel.h"
#include "TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/PlayListMerge.h"
#include "content/TIniFile.h"
#include "content/TLoader.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/ProgramFolder.h"
#include "windows/TfNews.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {
const QString kUpdate = QStringLiteral("Update");
const QString kLastPrefix = QStringLiteral("Последнее обновление ");

QString OptionsFile()
{
    return ProgramFolder::File(QStringLiteral("options.ini"));
}
}

void TfMain::ConnectRefresh()
{
    connect(tmrUpdate, &QTimer::timeout, this, &TfMain::tmrUpdateTimer);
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
    if (!IsConnectedToInternet() || PlayerPlaylistLoader || FSettings.SiteUrl.isEmpty())
        return false;
    struct Document {
        const char* path;
        const char* file;
        void (TfMain::*done)(TLoader*);
        void (TfMain::*failed)();
        QPointer<TLoader>* keep;
    };
    const Document docs[] = {
        { "/ovres/playlist.xml", "playlist.xml", &TfMain::PlayListDownloaded, &TfMain::PlayListRefreshEnded, &PlayerPlaylistLoader },
        { "/ovres/radio.xml", "radio.xml", &TfMain::RadioListDownloaded, &TfMain::RadioListRefreshEnded, &RadioPlaylistLoader },
        { "/ovres/ads.xml", "ads.xml", &TfMain::AdsDownloaded, nullptr, nullptr },
    };
    for (const Document& d : docs) {
        auto* loader = new TLoader(this);
        loader->URLFile = SiteFile(QLatin1String(d.path));
        loader->LocalFile = ProgramFolder::File(QLatin1String(d.file));
        loader->OnDownload = [this, done = d.done](TLoader* s) { (this->*done)(s); };
        if (d.failed)
            loader->OnFailure = [this, failed = d.failed](TLoader*) { (this->*failed)(); };
        if (d.keep)
            *d.keep = loader;
        loader->start();
    }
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
    // Whatever happens below, also an unreadable document, this refresh ends here, so that the
    // next one can start.
    struct EndRefresh {
        TfMain* w;
        ~EndRefresh() { w->PlayListRefreshEnded(); }
    } end { this };

    // Read before anything is replaced; the session decides what the new list changes.
    FSession->PlayListDownloaded(std::make_unique<TPlayList>(ProgramFolder::File(QStringLiteral("playlist.xml"))));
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
    TIniFile ini(OptionsFile());
    ini.Load();
    ini.WriteString(kUpdate, QStringLiteral("Last"), stamp);
    ini.Save();
    tbMainItems[3]->setToolTip(kLastPrefix + stamp);
}

void TfMain::RadioListDownloaded(TLoader*)
{
    struct EndRefresh {
        TfMain* w;
        ~EndRefresh() { w->RadioListRefreshEnded(); }
    } end { this };

    FSession->RadioListDownloaded(std::make_unique<TRadioPlayList>(ProgramFolder::File(QStringLiteral("radio.xml"))));
}

void TfMain::AdsDownloaded(TLoader*)
{
    ApplyAds(ProgramFolder::File(QStringLiteral("ads.xml")));
}

void TfMain::tmrUpdateTimer()
{
    // Refreshes start at start-up, at every hour change and from the refresh button only.
}
