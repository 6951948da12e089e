#pragma once
// The main window: owns the player, the spectrum, the two lists, the timers and all playback
// state. Its handlers are split across TfMain*.cpp by concern and stay thin over plain logic.
#include "TPlaybackSession.h"
#include "TRealTimeMarquee.h"
#include "content/AdsDocument.h"
#include "content/DownloadLimits.h"
#include "content/InstallSettings.h"
#include "content/TLoader.h"

#include <QIcon>
#include <QPixmap>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QDateTime;
class SntpClient;
class QFrame;
class QLabel;
class QMenu;
class QSlider;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class TBassPlayerAdapter;
class TBassSimple;
class TQtSessionClock;
class TSessionClock;
class TShownPacer;
class TTitleBar;
class TBassSimpleFX;
class TIniWriter;
class TListModel;
class TListView;
class TLoader;
class TPanel;
class TPlayList;
class TRadioPlayList;
class TSpectrum;
class TSkinManager;
class QUrl;
struct BannerPicture;
struct PlayListUpdate;
struct SavedLists;

class TfMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate. The window is not shown yet. `clock`: the session's
    // time (tests give their own); null: the system's.
    explicit TfMain(InstallSettings settings, TSessionClock* clock = nullptr, QWidget* parent = nullptr);
    ~TfMain() override;

    // The playback session: rows, modes, the radio clock, the jingle, the refresh's decisions
    // and the retries. The window shows what it says and forwards the listener's commands.
    TPlaybackSession* Session() const { return FSession; }

    // What the window holds, for the desktop's interfaces and for tests to look at.
    TBassSimpleFX* Player() const { return b; }
    TSpectrum* Spectrum() const { return sp; }
    TLoader* PlayListLoader() const { return PlayerPlaylistLoader; }
    TLoader* RadioListLoader() const { return RadioPlaylistLoader; }
    // The page the banner now shown opens.
    const QString& BannerPage() const { return BannerPicURL; }
    const TSkinManager* Skins() const { return smMain; }
    const QIcon& ShowHideImage(int index) const { return ilShowHide[index]; }
    // The playlist was folded when radio mode came on and unfolds when it goes off.
    bool PlaylistHiddenForRadio() const { return PlaylistWasHidden; }

    // The installation's settings, read once at start-up.
    const InstallSettings& Settings() const { return FSettings; }

    // ---- Start-up and connectivity (TfMain.cpp) -----------------------------------------
    void FormCreate();
    void aeMainIdle();
    void pmiMainCloseClick();
    bool IsConnectedToInternet() const;

    // ---- Lists (TfMainLists.cpp) ----------------------------------------------------------
    void FillPlayList();
    void FillRadioPlaylist();
    // Reads playlist.xml and radio.xml on a worker and puts them in place in one step when both
    // are read (start-up); a read asked for again supersedes the one running.
    void ReadSavedLists();
    // The lists read at start-up are in place, or failed to read. Until then a refresh waits.
    bool ListsRead() const { return FListsRead; }
    // The session put another list in place: the view shows it. `sameRows`: only the rows that
    // RowsChanged names differ, below `newAtTop` new rows, so the view keeps its place (the rows
    // it shows stay where they are on screen) and repaints no more.
    void ShowList(TPlaybackSession::List list, bool sameRows = false, int newAtTop = 0);

    // ---- Playback (TfMainPlayback.cpp): the listener's commands go to the session ----------
    void CreatePlayer();
    void OpenPlayer();      // the sound device and the spectrum; CreatePlayer runs it now or after the first paint    // the player on the sound device, its volume and balance
    void CreateSpectrum();  // the spectrum over the player, in panel2
    void ConnectPlayback();
    void bPlayClick();
    void bPauseClick();
    void bStopClick();
    void bNextClick();
    void bPreviousClick();
    void lvPlayListDblClick();
    void lvRadioPlaylistDblClick();
    void MarkCurrentTrack(int row);
    void MarkCurrentStream(int row);
    // What the session shows.
    void MarkerMoved(TPlaybackSession::List list, int row, bool scrollIntoView);
    void ResetPlayerDisplay();
    void BassPlay();   // the source plays: spectrum, length, position display
    void BassTitle();  // a stream title arrived: the position display runs
    void ShowPaused();
    void tmrPlayingTimer();
    void ScrollBar1Change();
    void ScrollBar1MouseUp(int x);
    void tbVolumeChange();
    void TrackBar2Change();
    void lvPlayListMouseMove(int x);  // x in the list's client (viewport) coordinates
    void lvPlayListMouseUp(Qt::MouseButton button, int x);

    // ---- Radio mode (TfMainRadio.cpp) ------------------------------------------------------
    void ConnectRadio();
    void tbMainItems2Click();
    void ShowRadioMode(bool on);
    void LockControls();
    void UnlockControls();
    QString JingleUrl() const;
    // Image (of ilShowHide) and hint of title-bar item 2.
    void SetRadioItem(int image, const QString& hint);

    // ---- Content refresh (TfMainRefresh.cpp) -----------------------------------------------
    void ConnectRefresh();
    void LoadUpdateSettings();
    // Starts a refresh as at start-up and at the hour change (not by hand).
    void StartRefresh();
    // Starts the three downloads; false when the refresh cannot start (offline, no site). Each
    // document is read by the program's reader on its worker before it replaces the file; the
    // track list is merged there too. A newer refresh supersedes the documents of an older one.
    bool StartDownloads();
    // The track list and the banner may be this long (bytes): 100 000 tracks, 4096 x 4096 pixels.
    static constexpr long long LargeBodyBytes = 64ll << 20;
    // Bounds of the document and banner downloads (tests shorten them).
    void SetDownloadLimits(const DownloadLimits& limits) { FLimits = limits; }
    // A download of the refresh has not ended yet (the ads' included).
    bool RefreshRunning() const { return PlayerPlaylistLoader || RadioPlaylistLoader || FAdsLoader; }
    void tbMainItems3Click();
    void PlayListDownloaded(TLoader* sender);
    void RadioListDownloaded(TLoader* sender);
    void AdsDownloaded(TLoader* sender);
    // A list download failed, or its document could not be read: the refresh of that list ends.
    void PlayListRefreshEnded();
    void RadioListRefreshEnded();
    // The site's address for the refresh documents; "" when the installation names none.
    QString SiteFile(const QString& path) const;
    // The popup lines for the first `count` tracks and the "Last" stamp.
    void AnnounceNewTracks(int count);

    // ---- Ads (TfMainAds.cpp) -------------------------------------------------------------
    void ConnectAds();
    // Reads an ads document and shows the ad of the hour.
    void ApplyAds(const QString& fileName);
    // The ticker and banner of the current hour from the ads in use.
    void ShowAds();
    // A banner decoded on its worker replaces the one shown, together with its page.
    void BannerDownloaded(const BannerPicture& picture, const QString& page);
    // The banner shown is an animation that runs.
    bool BannerAnimating() const;
    void imgBannerClick();
    void rtmAdsMouseEnter();
    void rtmAdsMouseLeave();
    void sSpeedButtonClick(int number);  // 1 to 8
    // Opens a page in the browser when it is an http or https address.
    static void OpenPage(const QString& url);
    // A banner download asked for by ApplyAds has not ended yet.
    bool BannerPending() const { return !FBannerLoader.isNull(); }

    // ---- Window shell: folding, tray, menus, skins (TfMainShell.cpp) ----------------------
    void ConnectShell();
    // Image `index` of `ilShowHide` on a speed button (remembered in its "imageIndex" property).
    void SetImageIndex(QToolButton* button, int index);
    static int ImageIndex(const QToolButton* button);
    void bHideAdsClick();
    void bHidePlaylistClick();
    void HidePlaylistForRadio();
    void RestorePlaylistAfterRadio();
    void ChangeSkin(QAction* sender);
    void pmItemShowHideClick();
    void aeMainDeactivate();
    void pmiMainAboutClick();
    void pmiMainContactsClick();
    void pmiMainSiteClick();
    void lvPlayListMouseLeave();
    void lvRadioPlaylistMouseLeave();

    // ---- Update check (TfMainUpdate.cpp) ---------------------------------------------------
    void CheckForUpdate();
    void UpgradeDownloaded(TLoader* sender);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The desktop's keys and names, and the shell's set-up, work on the controls directly.
    friend class TMainDesktop;
    friend struct TfMainShellParts;

    bool PlaylistWasHidden = false;
    QPointer<TLoader> PlayerPlaylistLoader;  // not owned: workers release themselves
    QPointer<TLoader> RadioPlaylistLoader;
    QString BannerPicURL;
    TBassSimpleFX* b = nullptr;  // owned
    TSpectrum* sp = nullptr;     // owned
    SntpClient* Sntp = nullptr;
    TSkinManager* smMain = nullptr;   // the skin of every window of the program
    QVector<QIcon> ilShowHide;        // 0..8: fold buttons, loop, random, radio off/on, refresh

    // ---- Controls, private to the view: tests find them by their object names, which equal
    // the field names --------------------------------------------------------------------
    TTitleBar* tbMain = nullptr;     // title bar
    QToolButton* tbMainItems[4] = {};
    QWidget* Client = nullptr;       // the 341-pixel-wide client area
    QFrame* pnAds = nullptr;
    QFrame* pnMarquee = nullptr;
    TRealTimeMarquee* rtmAds = nullptr;  // the ad ticker
    QStackedWidget* nbAdButtons = nullptr;  // pages "Buttons" (0) and "Banner" (1)
    QToolButton* sSpeedButtons[8] = {};
    QLabel* imgBanner = nullptr;
    QFrame* pnPlayer = nullptr;
    QLabel* lbTrack = nullptr;
    TPanel* panel2 = nullptr;
    QToolButton* bLoop = nullptr;
    QToolButton* bRandom = nullptr;
    QSlider* tbVolume = nullptr;
    QSlider* TrackBar2 = nullptr;
    QToolButton* bPrevious = nullptr;
    QToolButton* bPlay = nullptr;
    QToolButton* bPause = nullptr;
    QToolButton* bStop = nullptr;
    QToolButton* bNext = nullptr;
    QToolButton* bHideAds = nullptr;
    QToolButton* bHidePlaylist = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QSlider* ScrollBar1 = nullptr;
    QStackedWidget* nbPlaylists = nullptr;  // pages "Player" (0) and "Radio" (1)
    TListView* lvPlayList = nullptr;
    TListView* lvRadioPlaylist = nullptr;
    TListModel* lvPlayListModel = nullptr;
    TListModel* lvRadioPlaylistModel = nullptr;
    QTimer* tmrUpdate = nullptr;  // refresh timer; enabled = remembered online state
    QTimer* aeMainIdleTimer = nullptr;
    TShownPacer* FShownPacer = nullptr;  // runs the banner only while it can be seen

    QTimer* tmrPlaying = nullptr;   // position display, 1000 ms

    QSystemTrayIcon* tiMain = nullptr;
    QMenu* pmTray = nullptr;          // "Показать/Скрыть", "О программе", "Закрыть"
    QMenu* pmMain = nullptr;          // dropped down from title-bar item 0
    QAction* pmItemShowHide = nullptr;
    QAction* pmiMainSite = nullptr;
    QAction* pmiMainContacts = nullptr;
    QAction* pmiMainAbout = nullptr;
    QList<QAction*> pmiSkins;         // the seven skin entries, in menu order; one radio group

    void BuildLayout();     // TfMainLayout.cpp
    void BuildPlayerPanel(); // TfMainLayout.cpp
    void BuildAdBlock();     // TfMainLayout.cpp
    void BuildPlaylists();   // TfMainLayout.cpp
    // Runs one start-up step; an error is shown in the error box and start-up goes on.
    template <class F> void RunStep(F&& step);
    // The saved lists' worker has ended (UI thread); `against`: the track list's generation
    // when the read began.
    void SavedListsRead(SavedLists& read, quint64 against);
    static const QString SavedListsReader;  // object name of the reader threads (children)
    quint64 FListsTicket = 0;
    bool FListsRead = false;
    bool FRefreshWaiting = false;     // a refresh was asked for before the lists were read

    InstallSettings FSettings;
    TQtSessionClock* FOwnClock = nullptr;
    TPlaybackSession* FSession = nullptr;
    std::unique_ptr<TBassPlayerAdapter> FPlayerAdapter;

    // Refresh (TfMainRefresh.cpp). Every refresh has a number; what a document of an older one
    // brings is dropped. The workers' results, read on their threads, wait here for OnDownload.
    DownloadLimits FLimits;
    quint64 FRefreshGeneration = 0;
    quint64 FMergedAgainst = 0;  // the session's list generation the track list is merged against
    std::shared_ptr<PlayListUpdate> FTracksUpdate;
    std::shared_ptr<TRadioPlayList> FStationsRead;
    std::shared_ptr<AdsDocument> FAdsRead;
    QPointer<TLoader> FAdsLoader;
    // Writes the refresh's stamp to options.ini on its own thread; what it was asked for is on
    // disk when the window has gone.
    std::shared_ptr<TIniWriter> FOptionsWriter;

    // Ads (TfMainAds.cpp): the ads in use; the banner download whose picture is shown next (an
    // older one that completes later is ignored); the frames of the banner shown.
    AdsDocument FAds;
    int FAdsShown = 0;  // times ShowAds ran
    QPointer<TLoader> FBannerLoader;
    quint64 FBannerGeneration = 0;
    QList<QPixmap> FBannerFrames;
    QList<int> FBannerDelays;
    int FBannerFrame = 0;
    QTimer* FBannerTimer = nullptr;
    void NextBannerFrame();
    // An animated banner runs while the window can be seen and stands still otherwise.
    void RunBanner(bool run);
};

// The one main window, set while it exists.
extern TfMain* fMain;
