// Track and station playback: transport, seek, volume, balance, the info column and the
// player's notifications. The choices themselves live in PlaybackLogic.
#include "TListModel.h"
#include "TListView.h"
#include "TfMain.h"
#include "ProgramRandom.h"
#include "app/PlaybackLogic.h"
#include "app/TMouseEventFilter.h"
#include "audio/TBassSimpleFX.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "vis/TPanel.h"
#include "vis/TSpectrum.h"
#include "windows/Dialogs.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {
const QString kOffline = QStringLiteral("Отсутствует соединение с Интернетом");
const QString kOnline = QStringLiteral("Есть соединение с Интернетом");
const QString kChooseTrack = QStringLiteral("Выберите трек");
const QString kLoading = QStringLiteral("Loading ...");
const QString kZeroTime = QStringLiteral("00:00:00");
}  // namespace

// FormCreate steps 5 and 6: the player, its message boxes and its notifications.
void TfMain::CreatePlayer()
{
    b = new TBassSimpleFX(reinterpret_cast<TWindowHandle>(winId()), this);
    b->OnMessage = [this](const QString& text, const QString& caption) {
        Dialogs::Show(this, Dialogs::Kind::Warning, caption, text);
    };
    b->OnEndPlay = [this](TBassSimple* sender) { BassEndPlay(sender); };
    b->OnPlay = [this](TBassSimple* sender) { BassPlay(sender); };
    b->OnTitleChange = [this](TBassSimple* sender) { BassTitle(sender); };
    b->OnStreamError = [this](TBassSimple* sender) { BassStreamError(sender); };
}

// FormCreate step 7: the spectrum over the player, in panel2, a frame every 30 ms.
void TfMain::CreateSpectrum()
{
    sp = new TSpectrum(b, panel2, 30);
    sp->setParent(this);
    sp->LineWidth = 5;
    sp->mnogMatrix = 0.7f;
    sp->mnog = 0.9f;
    sp->LineFall = 3.5f;
    sp->SetWidth(panel2->width());
    sp->LineCount = sp->Width() / 5 + 1;
}

void TfMain::ConnectPlayback()
{
    connect(bPlay, &QToolButton::clicked, this, &TfMain::bPlayClick);
    connect(bPause, &QToolButton::clicked, this, &TfMain::bPauseClick);
    connect(bStop, &QToolButton::clicked, this, &TfMain::bStopClick);
    connect(bNext, &QToolButton::clicked, this, &TfMain::bNextClick);
    connect(bPrevious, &QToolButton::clicked, this, &TfMain::bPreviousClick);
    connect(tmrNext, &QTimer::timeout, this, &TfMain::tmrNextTimer);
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
}

void TfMain::bPlayClick()
{
    if (!IsConnectedToInternet()) {
        lbTrack->setText(kOffline);
        return;
    }
    if (!b)
        return;
    const int stations = lvRadioPlaylistModel->rowCount();
    const int tracks = lvPlayListModel->rowCount();
    if (RadioMode && stations > 0) {
        // A list that became shorter leaves the current row past its end: play the last one.
        const int row = PlaybackLogic::PlayableRow(CurrentStream, stations);
        if (row != CurrentStream) {
            CurrentStream = row;
            MarkCurrentStream(row);
        }
        const auto& list = *RadioPlayList;
        b->Play(list.Column(TRadioPlayList::ttURL).value(row));
        lbTrack->setText(list.Column(TRadioPlayList::ttTitle).value(row) + QStringLiteral(" (") +
                         list.Column(TRadioPlayList::ttGenre).value(row) + QStringLiteral(")"));
    } else if (tracks > 0) {
        const int row = PlaybackLogic::PlayableRow(CurrentTrack, tracks);
        if (row != CurrentTrack) {
            CurrentTrack = row;
            MarkCurrentTrack(row);
        }
        const auto& list = *PlayList;
        b->Play(list.Column(TPlayList::ttSrc).value(row));
        lbTrack->setText(list.Column(TPlayList::ttArtist).value(row) + QStringLiteral(" - ") +
                         list.Column(TPlayList::ttTrack).value(row));
    }
}

void TfMain::bPauseClick()
{
    if (!b)
        return;
    b->Pause();
    if (b->Status() != 2)
        return;  // resumed: BassPlay restarts the display
    if (tmrPlaying->isActive())
        tmrPlaying->stop();
    else
        tmrPlaying->start();
    panel2->SetCaption(QStringLiteral("Pause"));
    panel2->repaint();
}

void TfMain::bStopClick()
{
    if (b)
        b->Stop();
    ResetPlayerDisplay();
}

void TfMain::ResetPlayerDisplay()
{
    tmrPlaying->stop();
    if (sp)
        sp->StopDraw();
    ScrollBar1->setValue(0);
    Label1->setText(kZeroTime);
    Label2->setText(kZeroTime);
    if (lbTrack->text() != kOffline) {
        lbTrack->setText(kOnline);
        panel2->SetCaption(kChooseTrack);
    } else {
        panel2->SetCaption(QStringLiteral("₪"));
    }
    panel2->repaint();
}

void TfMain::bNextClick()
{
    RadioMode ? NextStream(false) : NextTrack(false);
}

void TfMain::bPreviousClick()
{
    RadioMode ? PreviousStream() : PreviousTrack();
}

void TfMain::NextTrack(bool endFlag)
{
    const auto c = PlaybackLogic::NextRow(CurrentTrack, lvPlayListModel->rowCount(), bLoop->isChecked(),
                                          bRandom->isChecked(), endFlag, ProgramRandom());
    if (c.kind == PlaybackLogic::RowChoice::Play) {
        CurrentTrack = c.row;
        ShowAndPlayTrack(CurrentTrack);
    } else if (c.kind == PlaybackLogic::RowChoice::Stop && b) {
        b->Stop();  // the display keeps running on purpose
    }
}

void TfMain::NextStream(bool endFlag)
{
    const auto c = PlaybackLogic::NextRow(CurrentStream, lvRadioPlaylistModel->rowCount(),
                                          bLoop->isChecked(), bRandom->isChecked(), endFlag,
                                          ProgramRandom());
    if (c.kind == PlaybackLogic::RowChoice::Play) {
        CurrentStream = c.row;
        ShowAndPlayStream(CurrentStream);
    } else if (c.kind == PlaybackLogic::RowChoice::Stop && b) {
        b->Stop();
    }
}

void TfMain::PreviousTrack()
{
    const auto c = PlaybackLogic::PreviousRow(CurrentTrack, lvPlayListModel->rowCount(), bLoop->isChecked(),
                                              bRandom->isChecked(), ProgramRandom());
    if (c.kind == PlaybackLogic::RowChoice::Play) {
        CurrentTrack = c.row;
        ShowAndPlayTrack(CurrentTrack);
    }
}

void TfMain::PreviousStream()
{
    const auto c = PlaybackLogic::PreviousRow(CurrentStream, lvRadioPlaylistModel->rowCount(),
                                              bLoop->isChecked(), bRandom->isChecked(),
                                              ProgramRandom());
    if (c.kind == PlaybackLogic::RowChoice::Play) {
        CurrentStream = c.row;
        ShowAndPlayStream(CurrentStream);
    }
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

void TfMain::ShowAndPlayTrack(int row)
{
    ScrollRowIntoView(lvPlayList, row);
    MarkCurrentTrack(row);
    bPlayClick();
}

void TfMain::ShowAndPlayStream(int row)
{
    ScrollRowIntoView(lvRadioPlaylist, row);
    MarkCurrentStream(row);
    bPlayClick();
}

// Every row goes without an image but `row`, which carries "melody".
void TfMain::MarkCurrentTrack(int row)
{
    lvPlayListModel->SetMarkedRow(row);
}

void TfMain::MarkCurrentStream(int row)
{
    lvRadioPlaylistModel->SetMarkedRow(row);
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

void TfMain::tmrNextTimer()
{
    tmrNext->stop();
    const int current = RadioMode ? CurrentStream : CurrentTrack;
    const int count = RadioMode ? lvRadioPlaylistModel->rowCount() : lvPlayListModel->rowCount();
    if (PlaybackLogic::SkipNeedsLoop(current, count, bLoop->isChecked())) {
        // Through the loop, so a failing last entry is followed by the first one; the
        // listener's setting comes back as it was.
        bLoop->setChecked(true);
        bNextClick();
        bLoop->setChecked(false);
    } else {
        bNextClick();
    }
}

void TfMain::ScrollBar1Change()
{
    if (b)
        b->SetSecondsPosition(ScrollBar1->value());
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

void TfMain::lvPlayListDblClick()
{
    const int row = lvPlayList->SelectedRow();
    if (row < 0)
        return;
    CurrentTrack = row;
    MarkCurrentTrack(row);
    bPlayClick();
}

void TfMain::lvRadioPlaylistDblClick()
{
    const int row = lvRadioPlaylist->SelectedRow();
    if (row < 0)
        return;
    CurrentStream = row;
    MarkCurrentStream(row);
    bPlayClick();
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
    if (RadioMode)
        return;
    const auto [before, width] = InfoColumn(lvPlayList);
    if (PlaybackLogic::InInfoColumn(x, before, width))
        lvPlayList->viewport()->setCursor(Qt::PointingHandCursor);
    else
        lvPlayList->viewport()->unsetCursor();
}

void TfMain::lvPlayListMouseUp(Qt::MouseButton button, int x)
{
    if (RadioMode || button != Qt::LeftButton)
        return;
    const int row = lvPlayList->SelectedRow();
    const auto [before, width] = InfoColumn(lvPlayList);
    if (row < 0 || !PlaybackLogic::InInfoColumn(x, before, width))
        return;
    // The link comes from the downloaded list: only web pages are handed to the browser.
    const QString link = PlayList->Column(TPlayList::ttLink).value(row).trimmed();
    if (PlaybackLogic::IsOpenableLink(link))
        QDesktopServices::openUrl(QUrl(link));
}

void TfMain::BassPlay(TBassSimple*)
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

void TfMain::BassTitle(TBassSimple*)
{
    if (!b->Radio())
        return;
    if (b->title == kLoading) {
        panel2->SetCaption(kLoading);
    } else {
        panel2->SetCaption(QString());  // the spectrum draws there
        tmrPlaying->start();
    }
    // Shown now: the player goes on to wait for the stream before control comes back.
    panel2->repaint();
}

void TfMain::BassEndPlay(TBassSimple*)
{
    if (!RadioMode)
        NextTrack(true);
    else if (IsRadioAd)
        RadioAdEnded();  // the jingle is over: the radio clock takes over
    else
        NextStream(true);
}

void TfMain::BassStreamError(TBassSimple*)
{
    if (IsRadioAd)
        RadioAdEnded();  // the jingle did not open: handled as its end
    else
        tmrNext->start();
}
