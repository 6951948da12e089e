// Track and station playback as the window shows it: the listener's commands go to the session,
// and the session's signals drive the display. Seek, volume, balance and the info column.
#include "TBassPlayerAdapter.h"
#include "TListModel.h"
#include "TListView.h"
#include "TfMain.h"
#include "app/FirstPaint.h"
#include "app/PlaybackLogic.h"
#include "app/TMouseEventFilter.h"
#include "audio/TBassSimpleFX.h"
#include "content/TPlayList.h"
#include "vis/TPanel.h"
#include "vis/TSpectrum.h"
#include "windows/Browser.h"
#include "windows/Dialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <exception>
#include <functional>
#include <utility>

namespace {
const QString kZeroTime = QStringLiteral("00:00:00");
}  // namespace

// The player, its message boxes, and the session as its listener. Opening the sound device
// takes a good part of the start; when asked, the window is drawn first and the session talks
// to a stand-in that keeps the newest Play until the player exists.
void TfMain::CreatePlayer()
{
    FPlayerAdapter = std::make_unique<TBassPlayerAdapter>();
    FSession->SetPlayer(FPlayerAdapter.get());
    AfterFirstPaint(this, [this] {
        try {
            OpenPlayer();
        } catch (const std::exception& e) {
            Dialogs::Error(this, QString::fromLocal8Bit(e.what()));
        }
    });
}

void TfMain::OpenPlayer()
{
    if (b)
        return;
    b = new TBassSimpleFX(reinterpret_cast<TWindowHandle>(winId()), this);
    b->OnMessage = [this](const QString& text, const QString& caption) {
        Dialogs::Show(this, Dialogs::Kind::Warning, caption, text);
    };
    tbVolumeChange();
    TrackBar2Change();
    CreateSpectrum();
    FPlayerAdapter->Attach(b);
}

// The spectrum over the player, in panel2, a frame every 30 ms.
void TfMain::CreateSpectrum()
{
    if (!b || sp)
        return;
    sp = new TSpectrum(b, panel2, 30);
    sp->setParent(this);
    sp->SetMainWindowLook(panel2->width());
}

void TfMain::ConnectPlayback()
{
    using S = TPlaybackSession;
    connect(bPlay, &QToolButton::clicked, this, &TfMain::bPlayClick);
    connect(bPause, &QToolButton::clicked, this, &TfMain::bPauseClick);
    connect(bStop, &QToolButton::clicked, this, &TfMain::bStopClick);
    connect(bNext, &QToolButton::clicked, this, &TfMain::bNextClick);
    connect(bPrevious, &QToolButton::clicked, this, &TfMain::bPreviousClick);
    connect(bLoop, &QToolButton::toggled, FSession, &S::SetLoop);
    connect(bRandom, &QToolButton::toggled, FSession, &S::SetRandomOrder);
    connect(ScrollBar1, &QSlider::valueChanged, this, &TfMain::ScrollBar1Change);
    connect(tbVolume, &QSlider::valueChanged, this, &TfMain::tbVolumeChange);
    connect(TrackBar2, &QSlider::valueChanged, this, &TfMain::TrackBar2Change);
    new TMouseEventFilter(ScrollBar1, nullptr,
                          [this](QMouseEvent* e) { ScrollBar1MouseUp(e->position().toPoint().x()); });
    lvPlayList->OnDblClick = [this] { lvPlayListDblClick(); };
    lvRadioPlaylist->OnDblClick = [this] { lvRadioPlaylistDblClick(); };
    lvPlayList->viewport()->setMouseTracking(true);
    new TMouseEventFilter(
        lvPlayList->viewport(),
        [this](QMouseEvent* e) { lvPlayListMouseMove(e->position().toPoint().x()); },
        [this](QMouseEvent* e) { lvPlayListMouseUp(e->button(), e->position().toPoint().x()); });

    connect(FSession, &S::StatusLineChanged, lbTrack, &QLabel::setText);
    connect(FSession, &S::CaptionChanged, this, [this](const QString& text) {
        panel2->SetCaption(text);
        panel2->update();
    });
    connect(FSession, &S::MarkerMoved, this, &TfMain::MarkerMoved);
    connect(FSession, &S::ListReplaced, this, &TfMain::ShowList);
    connect(FSession, &S::RowsChanged, this, [this](S::List list, const QList<int>& rows) {
        const bool tracks = list == S::List::Tracks;
        // Row by row the view looks each one up; past a screenful a repaint shows them as well.
        if (rows.size() > 64) {
            (tracks ? lvPlayList : lvRadioPlaylist)->viewport()->update();
            return;
        }
        for (int row : rows)
            (tracks ? lvPlayListModel : lvRadioPlaylistModel)->RowChanged(row);
    });
    connect(FSession, &S::PlaybackStarted, this, &TfMain::BassPlay);
    connect(FSession, &S::StreamTitleShown, this, &TfMain::BassTitle);
    connect(FSession, &S::PlaybackPaused, this, &TfMain::ShowPaused);
    connect(FSession, &S::DisplayReset, this, &TfMain::ResetPlayerDisplay);
}

void TfMain::bPlayClick()
{
    FSession->bPlayClick();
}

void TfMain::bPauseClick()
{
    FSession->bPauseClick();
}

void TfMain::bStopClick()
{
    FSession->bStopClick();
}

void TfMain::bNextClick()
{
    FSession->bNextClick();
}

void TfMain::bPreviousClick()
{
    FSession->bPreviousClick();
}

void TfMain::lvPlayListDblClick()
{
    FSession->PlayRow(TPlaybackSession::List::Tracks, lvPlayList->SelectedRow());
}

void TfMain::lvRadioPlaylistDblClick()
{
    FSession->PlayRow(TPlaybackSession::List::Stations, lvRadioPlaylist->SelectedRow());
}

void TfMain::MarkCurrentTrack(int row)
{
    FSession->MarkCurrentTrack(row);
}

void TfMain::MarkCurrentStream(int row)
{
    FSession->MarkCurrentStream(row);
}

// Scrolls `view` so that `row` is in view, by the rule of the ten pixels and the row margin.
static void ScrollRowIntoView(TListView* view, int row)
{
    // Client coordinates of the list view include the column header.
    const int header = view->header()->isVisible() ? view->header()->height() : 0;
    const int delta = PlaybackLogic::ScrollDeltaForRow(header + view->RowTop(row), view->height());
    if (delta != 0)
        view->ScrollByPixels(delta);
}

// Every row goes without an image but `row`, which carries "melody".
void TfMain::MarkerMoved(TPlaybackSession::List list, int row, bool scrollIntoView)
{
    const bool tracks = list == TPlaybackSession::List::Tracks;
    if (scrollIntoView)
        ScrollRowIntoView(tracks ? lvPlayList : lvRadioPlaylist, row);
    (tracks ? lvPlayListModel : lvRadioPlaylistModel)->SetMarkedRow(row);
}

void TfMain::ResetPlayerDisplay()
{
    tmrPlaying->stop();
    if (sp)
        sp->StopDraw();
    {
        const QSignalBlocker detached(ScrollBar1);  // the reset never seeks
        ScrollBar1->setValue(0);
    }
    Label1->setText(kZeroTime);
    Label2->setText(kZeroTime);
}

void TfMain::ShowPaused()
{
    tmrPlaying->stop();
}

void TfMain::tmrPlayingTimer()
{
    if (!b)
        return;
    // The display never seeks: the change handler is kept away while the position is shown.
    const QSignalBlocker detached(ScrollBar1);
    ScrollBar1->setValue(PlaybackLogic::WholeSeconds(b->SecondsPosition()));
    Label1->setText(b->TimePosition());
}

void TfMain::ScrollBar1Change()
{
    if (!b)
        return;
    b->SetSecondsPosition(ScrollBar1->value());
    // The label follows the bar at once, also while paused, when no tick comes to show it.
    Label1->setText(TimeText(ScrollBar1->value()));
}

void TfMain::ScrollBar1MouseUp(int x)
{
    const auto position = PlaybackLogic::SeekPositionFromClick(x, ScrollBar1->width(), ScrollBar1->maximum());
    if (position)
        ScrollBar1->setValue(*position);
}

void TfMain::tbVolumeChange()
{
    if (b)
        b->SetVolume(uint8_t(qBound(0, tbVolume->value() * PlaybackLogic::BarStep, 100)));
}

void TfMain::TrackBar2Change()
{
    if (b)
        b->SetBalance(qBound(-100, TrackBar2->value() * PlaybackLogic::BarStep, 100));
}

// Left edge and width of the "Инфо" column, as the columns stand now.
static std::pair<int, int> InfoColumn(const TListView* view)
{
    const QHeaderView* h = view->header();
    const int last = h->count() - 1;
    int before = 0;
    for (int i = 0; i < last; ++i)
        before += h->sectionSize(i);
    return {before, last >= 0 ? h->sectionSize(last) : 0};
}

void TfMain::lvPlayListMouseMove(int x)
{
    if (FSession->RadioMode())
        return;
    const auto [before, width] = InfoColumn(lvPlayList);
    if (PlaybackLogic::InInfoColumn(x, before, width))
        lvPlayList->viewport()->setCursor(Qt::PointingHandCursor);
    else
        lvPlayList->viewport()->unsetCursor();
}

void TfMain::lvPlayListMouseUp(Qt::MouseButton button, int x)
{
    if (FSession->RadioMode() || button != Qt::LeftButton)
        return;
    const int row = lvPlayList->SelectedRow();
    const auto [before, width] = InfoColumn(lvPlayList);
    if (row < 0 || !PlaybackLogic::InInfoColumn(x, before, width))
        return;
    // The link comes from the downloaded list: only web pages are handed to the browser.
    const QString link = FSession->PlayList().Column(TPlayList::ttLink).value(row);
    OpenWebPage(link);
}

void TfMain::BassPlay()
{
    if (sp)
        sp->StartDraw();
    {
        // A shorter track would pull the old position down to its end and seek there.
        const QSignalBlocker detached(ScrollBar1);
        ScrollBar1->setMaximum(PlaybackLogic::WholeSeconds(b->SecondsLength()));
    }
    Label2->setText(b->TimeLength());
    tmrPlaying->start();
}

void TfMain::BassTitle()
{
    // Started only when it is not running: a station that changes its title many times a
    // second would otherwise restart it before it ever fires.
    if (!tmrPlaying->isActive())
        tmrPlaying->start();
}
