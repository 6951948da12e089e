#pragma once
// The main window: owns the player, the spectrum, the two lists, the timers and all playback
// state. Its handlers are split across TfMain*.cpp by concern and stay thin over plain logic.
#include "TRealTimeMarquee.h"
#include "content/InstallSettings.h"
#include "content/TLoader.h"

#include <QIcon>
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
class TBassSimple;
class TBassSimpleFX;
class TListModel;
class TListView;
class TLoader;
class TPanel;
class TPlayList;
class TRadioPlayList;
class QMovie;
class TSpectrum;
class TSkinManager;
class QUrl;

class TfMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate. The window is not shown yet.
    explicit TfMain(InstallSettings settings, QWidget* parent = nullptr);
    ~TfMain() override;

    // ---- State (in the order of the design) --------------------------------------------
    QTimer* tmrDifTime = nullptr;   // radio clock, 1000 ms
    QTimer* tmrPlaying = nullptr;   // position display, 1000 ms
    bool RadioMode = false;
    bool PlaylistWasHidden = false;
    std::unique_ptr<TPlayList> PlayList;
    std::unique_ptr<TRadioPlayList> RadioPlayList;
    int CurrentTrack = 0;
    int CurrentStream = 0;
    QPointer<TLoader> PlayerPlaylistLoader;  // not owned: workers release themselves
    QPointer<TLoader> RadioPlaylistLoader;
    bool UpdateHandMode = false;
    double StartTime = 0;  // days, fraction = time of day; 0: the clock was never set
    double EndTime = 0;
    double DifTime = 0;
    quint8 CurrentUTCHour = 0;
    bool IsRadioAd = false;
    QString BannerPicURL;
    TBassSimpleFX* b = nullptr;  // owned
    TSpectrum* sp = nullptr;     // owned

    // The installation's settings, read once at start-up.
    const InstallSettings& Settings() const { return FSettings; }

    // ---- Controls (object names equal the field names) --------------------------------
    QWidget* tbMain = nullptr;       // title bar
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
    QTimer* tmrNext = nullptr;    // one-shot skip after a stream error, 30 ms
    QTimer* aeMainIdleTimer = nullptr;

    // ---- Start-up and connectivity (TfMain.cpp) -----------------------------------------
    void FormCreate();
    void aeMainIdle();
    void pmiMainCloseClick();
    bool IsConnectedToInternet() const;

    // ---- Lists (TfMainLists.cpp) ----------------------------------------------------------
    void FillPlayList();
    void FillRadioPlaylist();

    // ---- Playback (TfMainPlayback.cpp) -----------------------------------------------------
    void CreatePlayer();    // FormCreate steps 5 and 6
    void CreateSpectrum();  // FormCreate step 7
    void ConnectPlayback();
    void bPlayClick();
    void bPauseClick();
    void bStopClick();
    void bNextClick();
    void bPreviousClick();
    void NextTrack(bool endFlag);
    void NextStream(bool endFlag);
    void PreviousTrack();
    void PreviousStream();
    void ShowAndPlayTrack(int row);
    void ShowAndPlayStream(int row);
    void MarkCurrentTrack(int row);
    void MarkCurrentStream(int row);
    void ResetPlayerDisplay();
    void tmrPlayingTimer();
    void tmrNextTimer();
    void ScrollBar1Change();
    void ScrollBar1MouseUp(int x);
    void tbVolumeChange();
    void TrackBar2Change();
    void lvPlayListDblClick();
    void lvRadioPlaylistDblClick();
    void lvPlayListMouseMove(int x);  // x in the list's client (viewport) coordinates
    void lvPlayListMouseUp(Qt::MouseButton button, int x);
    void BassPlay(TBassSimple* sender);
    void BassTitle(TBassSimple* sender);
    void BassEndPlay(TBassSimple* sender);
    void BassStreamError(TBassSimple* sender);

    // ---- Radio clock (TfMainRadio.cpp) -----------------------------------------------------
    void ConnectRadio();
    void StartRadioClock();
    void tmrDifTimeTimer();
    void QueryNetworkTime();
    void AdvanceRadioHour();
    void tbMainItems2Click();
    void LockControls();
    void UnlockControls();
    // The hourly jingle has ended or failed to open: unlock and play the hour's station.
    void RadioAdEnded();
    // Sets the clock from a network (UTC) time; the station follows a changed hour.
    void ApplyNetworkTime(const QDateTime& utc);
    // Plays station row CurrentStream in radio mode, or says that the hour has none.
    void PlayStationOfTheHour();
    QString JingleUrl() const;
    // Image (of ilShowHide) and hint of title-bar item 2.
    void SetRadioItem(int image, const QString& hint);
    SntpClient* Sntp = nullptr;
    QTimer* tmrSntpRetry = nullptr;  // the next query after a failed one
    int SntpRetryMinutes = 1;        // grows to 60 while queries fail
    std::function<QDateTime()> UtcNow;  // the system's UTC clock; tests put their own

    // ---- Content refresh (TfMainRefresh.cpp) -----------------------------------------------
    void ConnectRefresh();
    void LoadUpdateSettings();
    void StartRefresh();
    void tbMainItems3Click();
    void PlayListDownloaded(TLoader* sender);
    void RadioListDownloaded(TLoader* sender);
    void AdsDownloaded(TLoader* sender);
    void tmrUpdateTimer();
    // A list download failed, or its document could not be read: the refresh of that list ends.
    void PlayListRefreshEnded();
    void RadioListRefreshEnded();
    // The site's address for the refresh documents; "" when the installation names none.
    QString SiteFile(const QString& path) const;
    // Puts a list read from the downloaded playlist.xml in place and rebuilds the view.
    void ShowPlayList(std::unique_ptr<TPlayList> list);
    // The popup lines for the first `count` tracks and the "Last" stamp.
    void AnnounceNewTracks(int count);

    // ---- Ads (TfMainAds.cpp) -------------------------------------------------------------
    void ConnectAds();
    void ApplyAds(const QString& fileName);
    void BannerDownloaded(TLoader* sender);
    void imgBannerClick();
    void rtmAdsMouseEnter();
    void rtmAdsMouseLeave();
    void sSpeedButtonClick(int number);  // 1 to 8
    // Opens a page in the browser when it is an http or https address.
    static void OpenPage(const QString& url);
    // A banner download asked for by ApplyAds has not ended yet.
    bool BannerPending() const { return !FBannerLoader.isNull(); }

    // ---- Window shell: folding, tray, menus, skins (TfMainShell.cpp) ----------------------
    TSkinManager* smMain = nullptr;   // the skin of every window of the program
    QSystemTrayIcon* tiMain = nullptr;
    QMenu* pmTray = nullptr;          // "Показать/Скрыть", "О программе", "Закрыть"
    QMenu* pmMain = nullptr;          // dropped down from title-bar item 0
    QAction* pmItemShowHide = nullptr;
    QAction* pmiMainSite = nullptr;
    QAction* pmiMainContacts = nullptr;
    QAction* pmiMainAbout = nullptr;
    QList<QAction*> pmiSkins;         // the seven skin entries, in menu order; one radio group
    QVector<QIcon> ilShowHide;        // 0..8: fold buttons, loop, random, radio off/on, refresh
    // The shell "open" of a web page; only http/https addresses reach it. Tests replace it.
    static std::function<void(const QUrl&)> OpenInBrowser;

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
    void BuildLayout();     // TfMainLayout.cpp
    void BuildPlayerPanel(); // TfMainLayout.cpp
    void BuildAdBlock();     // TfMainLayout.cpp
    void BuildPlaylists();   // TfMainLayout.cpp
    // Runs one start-up step; an error is shown in the error box and start-up goes on.
    template <class F> void RunStep(F&& step);

    InstallSettings FSettings;

    // Ads (TfMainAds.cpp): the banner download whose picture is shown next; an older one that
    // completes later is ignored. The animated banner and the bytes it plays from.
    QPointer<TLoader> FBannerLoader;
    QMovie* FBannerMovie = nullptr;  // child of the window; its data buffer is its child
};

// The one main window, set while it exists.
extern TfMain* fMain;
