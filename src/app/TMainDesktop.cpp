/*
 * Adds accessible names, keyboard focus, shortcuts, slider value tips and the desktop bridge to an
 * existing TfMain window, without owning its widgets. The constructor works in a fixed order:
 * names and event filters first, then focus policy and tab order, shortcuts, slider signals, and
 * last the bridge, whose emblem and bus start wait until the window's first paint. Keys and the
 * desktop's media commands act by pressing the window's own buttons, so they run the same handlers
 * and are ignored while a button is disabled or hidden. Volume changes and the player panel being
 * locked or unlocked are coalesced into one deferred Gather that is handed to the bridge.
 */
#include "TMainDesktop.h"

#include "ControlTexts.h"
#include "FirstPaint.h"
#include "FocusVisible.h"
#include "TDesktopBridge.h"
#include "TListModel.h"
#include "TListView.h"
#include "TTitleBar.h"
#include "TfMain.h"
#include "audio/TBassSimpleFX.h"
#include "content/CleanTitle.h"
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "vis/TPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {
// Dynamic property of a control: the keys that press it, shown after its hint.
constexpr const char* kKeysProperty = "orvantaKeys";
// Dynamic property of a control whose accessible name is its hint (the hint changes with it).
constexpr const char* kNamedByHint = "orvantaNamedByHint";
// The seek bar's value is in seconds: SetPosition divides microseconds by 1 000 000, and the
// valueChanged handler multiplies by the same factor.
constexpr int kSeekStepSeconds = 5;

QString Keys(const QWidget* w)
{
    return w->property(kKeysProperty).toString();
}

// Null widgets are skipped. The keys go into the property that ShowToolTip reads and into the
// accessible description, appended after any description given.
void Name(QWidget* w, const QString& name, const QString& description = {}, const QString& keys = {})
{
    if (!w)
        return;
    w->setAccessibleName(name);
    if (!description.isEmpty())
        w->setAccessibleDescription(description);
    if (!keys.isEmpty()) {
        w->setProperty(kKeysProperty, keys);
        // A screen reader tells the keys with the description.
        const QString said = QStringLiteral("Клавиши: ") + keys;
        w->setAccessibleDescription(description.isEmpty() ? said : description + QStringLiteral(". ") + said);
    }
}

// The hint is the name: the fold buttons and the radio item say what a press will do.
void NameByHint(QWidget* w, const QString& keys = {})
{
    // The property tells eventFilter to copy every later tooltip change into the accessible name.
    w->setProperty(kNamedByHint, true);
    w->setAccessibleName(w->toolTip());
    if (!keys.isEmpty()) {
        w->setProperty(kKeysProperty, keys);
        w->setAccessibleDescription(QStringLiteral("Клавиши: ") + keys);
    }
}

// Paused counts as open as well as playing, so seeking and the position work in both states.
bool IsOpen(int status)
{
    return status == PlayerStatus::Playing || status == PlayerStatus::Paused;
}
}  // namespace

// The window is the QObject parent, so this object is deleted together with the window.
TMainDesktop::TMainDesktop(TfMain& window, bool startBus)
    : QObject(&window)
    , W(window)
{
    setObjectName(QStringLiteral("desktop"));
    NameControls();
    SetUpFocus();
    SetUpShortcuts();
    SetUpBars();
    StartBridge(startBus);
}

TMainDesktop::~TMainDesktop() = default;

// ---- Names, hints and keys ----------------------------------------------------------------

void TMainDesktop::NameControls()
{
    W.setAccessibleName(QStringLiteral("Orvanta"));
    TTitleBar* bar = W.tbMain;
    // tbMainItems index 2 takes its name from its hint (key R), while index 3 has a fixed name
    // (key F5).
    Name(W.tbMainItems[0], QStringLiteral("Главное меню"), QStringLiteral("Скины, помощь, закрытие программы"));
    Name(W.tbMainItems[1], QStringLiteral("Настройки"));
    NameByHint(W.tbMainItems[2], QStringLiteral("R"));
    // The refresh item's hint turns into the time of the last refresh: that is its description.
    Name(W.tbMainItems[3], QStringLiteral("Обновить плейлист"), {}, QStringLiteral("F5"));
    Name(bar->MinimizeButton(), QStringLiteral("Свернуть"));
    Name(bar->CloseButton(), QStringLiteral("Закрыть"), QStringLiteral("Окно уходит в трей, музыка останавливается"));
    bar->MinimizeButton()->setToolTip(QStringLiteral("Свернуть"));
    bar->CloseButton()->setToolTip(QStringLiteral("Закрыть"));
    for (QToolButton* b : W.sSpeedButtons)
        Name(b, b->text(), QStringLiteral("Раздел сайта лейбла"));
    Name(W.imgBanner, QStringLiteral("Баннер"), QStringLiteral("Открывает страницу баннера"));
    Name(W.rtmAds, QStringLiteral("Бегущая строка"));
    Name(W.pnPlayer, QStringLiteral("Плеер"));
    Name(W.panel2, QStringLiteral("Спектр"));
    NameByHint(W.bHideAds);
    NameByHint(W.bHidePlaylist);
    Name(W.bLoop, W.bLoop->toolTip(), {}, QStringLiteral("L"));
    Name(W.bRandom, W.bRandom->toolTip(), {}, QStringLiteral("Z"));
    Name(W.tbVolume, QStringLiteral("Громкость"), {}, QStringLiteral("Ctrl+Вверх, Ctrl+Вниз"));
    Name(W.TrackBar2, QStringLiteral("Баланс"), QStringLiteral("Двойной щелчок возвращает в центр"));
    Name(W.ScrollBar1, QStringLiteral("Позиция"), {}, QStringLiteral("Влево, Вправо: 5 секунд"));
    struct Transport {
        QToolButton* button;
        const char* name;
        const char* keys;
    };
    const Transport transport[] = {
        {W.bPrevious, "Предыдущий трек", "Ctrl+Влево"}, {W.bPlay, "Воспроизвести", "Пробел"},
        {W.bPause, "Пауза", "Пробел"},                  {W.bStop, "Стоп", "S"},
        {W.bNext, "Следующий трек", "Ctrl+Вправо"},
    };
    for (const Transport& t : transport) {
        t.button->setToolTip(QString::fromUtf8(t.name));
        Name(t.button, QString::fromUtf8(t.name), {}, QString::fromUtf8(t.keys));
    }
    W.tbVolume->setToolTip(QStringLiteral("Громкость"));
    W.TrackBar2->setToolTip(QStringLiteral("Баланс"));
    W.ScrollBar1->setToolTip(QStringLiteral("Позиция"));
    Name(W.lvPlayList, QStringLiteral("Плейлист"), QStringLiteral("Enter: играть выбранный трек"));
    Name(W.lvRadioPlaylist, QStringLiteral("Радиостанции"), QStringLiteral("Enter: играть выбранную станцию"));

    // Hints with keys are shown with them; names that follow a hint follow it.
    for (QWidget* w : FocusChain())
        w->installEventFilter(this);
    // Cell tooltips arrive at a list's viewport, not at the list itself, so the viewports are
    // filtered as well.
    for (TListView* list : {W.lvPlayList, W.lvRadioPlaylist})
        list->viewport()->installEventFilter(this);
}

bool TMainDesktop::ShowToolTip(QWidget* widget, QHelpEvent* help)
{
    const QString keys = Keys(widget);
    if (keys.isEmpty() || widget->toolTip().isEmpty())
        return false;
    QToolTip::showText(help->globalPos(), widget->toolTip() + QStringLiteral(" (") + keys + QLatin1Char(')'), widget);
    return true;
}

// ---- Focus ----------------------------------------------------------------------------------

QList<QWidget*> TMainDesktop::FocusChain() const
{
    QList<QWidget*> chain;
    // The order of this list is the tab order that SetUpFocus sets; item 3 comes before item 2
    // here. Nulls are removed so that a control which does not exist does not break the chain.
    chain << W.tbMainItems[0] << W.tbMainItems[1] << W.tbMainItems[3] << W.tbMainItems[2]
          << W.tbMain->MinimizeButton() << W.tbMain->CloseButton();
    for (QToolButton* b : W.sSpeedButtons)
        chain << b;
    chain << W.imgBanner << W.bHideAds << W.bHidePlaylist << W.bLoop << W.bRandom << W.tbVolume << W.TrackBar2
          << W.bPrevious << W.bPlay << W.bPause << W.bStop << W.bNext << W.ScrollBar1 << W.lvPlayList
          << W.lvRadioPlaylist;
    chain.removeAll(nullptr);
    return chain;
}

void TMainDesktop::SetUpFocus()
{
    TFocusVisible::Install();
    const QList<QWidget*> chain = FocusChain();
    for (QWidget* w : chain) {
        // Buttons take the focus from the keyboard only, so a click does not leave a ring;
        // the bars and lists also from a click, so their keys work after the mouse.
        const bool byClickToo = qobject_cast<QAbstractSlider*>(w) || qobject_cast<TListView*>(w);
        // StrongFocus also takes the focus on a click; TabFocus takes it only from the keyboard.
        w->setFocusPolicy(byClickToo ? Qt::StrongFocus : Qt::TabFocus);
    }
    // A click on the player panel's background gives it the focus: the arrows then seek.
    W.pnPlayer->setFocusPolicy(Qt::ClickFocus);
    // The filter on the panel serves the arrow-key seek and the EnabledChange update in
    // eventFilter.
    W.pnPlayer->installEventFilter(this);
    // setTabOrder links consecutive pairs, so chain[0] through the last entry are visited in list
    // order.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// ---- Keys -----------------------------------------------------------------------------------

void TMainDesktop::Shortcut(const QKeySequence& keys, std::function<void()> action)
{
    auto* s = new QShortcut(keys, &W);
    // WindowShortcut fires while any widget of this window has the focus.
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, std::move(action));
}

void TMainDesktop::SetUpShortcuts()
{
    Shortcut(QKeySequence(Qt::Key_Space), [this] {
        // Space acts like a click when a button or the banner has the focus; otherwise it toggles
        // playback.
        if (qobject_cast<QAbstractButton*>(QApplication::focusWidget()) || QApplication::focusWidget() == W.imgBanner)
            PressFocused();
        else
            PlayPause();
    });
    Shortcut(QKeySequence(Qt::Key_Return), [this] { PressFocused(); });
    Shortcut(QKeySequence(Qt::Key_Enter), [this] { PressFocused(); });
    Shortcut(QKeySequence(Qt::Key_S), [this] { Press(W.bStop); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { Press(W.bNext); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { Press(W.bPrevious); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { VolumeBy(1); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { VolumeBy(-1); });
    Shortcut(QKeySequence(Qt::Key_F5), [this] { Press(W.tbMainItems[3]); });
    Shortcut(QKeySequence(Qt::Key_R), [this] { Press(W.tbMainItems[2]); });
    Shortcut(QKeySequence(Qt::Key_L), [this] { Press(W.bLoop); });
    Shortcut(QKeySequence(Qt::Key_Z), [this] { Press(W.bRandom); });
    // The media keys, while the window has the focus (the desktop sends them to the
    // media-player interface otherwise).
    Shortcut(QKeySequence(Qt::Key_MediaPlay), [this] { PlayPause(); });
    Shortcut(QKeySequence(Qt::Key_MediaTogglePlayPause), [this] { PlayPause(); });
    Shortcut(QKeySequence(Qt::Key_MediaPause), [this] { Pause(); });
    Shortcut(QKeySequence(Qt::Key_MediaStop), [this] { Press(W.bStop); });
    Shortcut(QKeySequence(Qt::Key_MediaNext), [this] { Press(W.bNext); });
    Shortcut(QKeySequence(Qt::Key_MediaPrevious), [this] { Press(W.bPrevious); });
}

// isVisibleTo(window) judges visibility relative to the window, so keys and desktop commands still
// work while the window is hidden in the tray.
void TMainDesktop::Press(QToolButton* button)
{
    // A locked control ignores the key as it ignores the mouse. The window may be in the tray.
    if (button && button->isEnabled() && button->isVisibleTo(button->window()))
        button->click();
}

void TMainDesktop::PressFocused()
{
    QWidget* focus = QApplication::focusWidget();
    // Only a focused, enabled widget inside this window is pressed.
    if (!focus || focus->window() != &W || !focus->isEnabled())
        return;
    if (auto* list = qobject_cast<TListView*>(focus)) {
        ListKey(list, nullptr);
    } else if (focus == W.imgBanner) {
        W.imgBannerClick();
    } else if (auto* button = qobject_cast<QToolButton*>(focus)) {
        // A button with a menu drops it down without waiting for it.
        if (button->menu())
            button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        else
            button->click();
    }
}

// The key event is not used. The selected row is played through the same handlers as a
// double-click, and the return value tells whether a row was played.
bool TMainDesktop::ListKey(TListView* list, QKeyEvent*)
{
    if (!list->isEnabled() || !list->model())
        return false;
    // After the pointer has left the list its selection is gone, but the keyboard's row stays.
    if (list->SelectedRow() < 0 && list->currentIndex().isValid())
        list->selectionModel()->select(list->currentIndex(),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Still no row means nothing can be played, so the key is not consumed.
    if (list->SelectedRow() < 0)
        return false;
    if (list == W.lvPlayList)
        W.lvPlayListDblClick();
    else
        W.lvRadioPlaylistDblClick();
    return true;
}

void TMainDesktop::PlayPause()
{
    // With no player the status counts as nothing open, so the key presses Play.
    const int status = W.b ? W.b->Status() : PlayerStatus::NothingOpen;
    Press(IsOpen(status) ? W.bPause : W.bPlay);
}

void TMainDesktop::SeekBy(int seconds)
{
    QSlider* bar = W.ScrollBar1;
    if (!bar->isEnabled() || !W.b || !IsOpen(W.b->Status()) || bar->maximum() <= 0)
        return;
    // The new value is clamped to 0..maximum: a value of 3 stepped by -5 gives 0. setValue emits
    // valueChanged, which the seek and the Seeked report follow.
    bar->setValue(qBound(0, bar->value() + seconds, bar->maximum()));  // seeks through its change handler
}

void TMainDesktop::VolumeBy(int steps)
{
    // QSlider clamps the value to its own range, so stepping past either end does nothing.
    if (W.tbVolume->isEnabled())
        W.tbVolume->setValue(W.tbVolume->value() + steps);
}

// ---- Bars -----------------------------------------------------------------------------------

void TMainDesktop::SetUpBars()
{
    connect(W.tbVolume, &QSlider::valueChanged, this, [this](int v) {
        // Schedules a gathering of the state for the bridge, and also shows the tip while the
        // listener moves the bar.
        ShowBarValue(W.tbVolume, VolumeText(v));
        ScheduleUpdate();
    });
    connect(W.TrackBar2, &QSlider::valueChanged, this, [this](int v) { ShowBarValue(W.TrackBar2, BalanceText(v)); });
    // sliderMoved fires only while the handle is dragged, so the tip follows the drag; the seek
    // itself comes with valueChanged.
    connect(W.ScrollBar1, &QSlider::sliderMoved, this, [this](int v) {
        ShowBarValue(W.ScrollBar1, PositionText(v, W.ScrollBar1->maximum()));
    });
    // The position display moves the bar with its signals blocked: a change heard here is a seek.
    connect(W.ScrollBar1, &QSlider::valueChanged, this, [this](int v) {
        // Seconds are turned into microseconds: 75 becomes 75 000 000.
        if (FBridge && W.b && IsOpen(W.b->Status()))
            FBridge->Seeked(qint64(v) * 1'000'000);
    });
}

void TMainDesktop::ShowBarValue(QAbstractSlider* bar, const QString& text)
{
    // Only while the listener moves it: by the mouse, or by the keys with the focus on it.
    if (!bar->isSliderDown() && !bar->hasFocus())
        return;
    // The tip is placed over the middle of the bar, one bar height above it.
    const QPoint above = bar->mapToGlobal(QPoint(bar->width() / 2, -bar->height()));
    QToolTip::showText(above, text, bar);
}

// ---- Events ---------------------------------------------------------------------------------

bool TMainDesktop::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    // List cells get the full text when it is cut off. Other widgets get their keys appended;
    // returning false leaves the default tooltip.
    case QEvent::ToolTip:
        if (watched == W.lvPlayList->viewport())
            return ShowCellToolTip(W.lvPlayList, static_cast<QHelpEvent*>(event));
        if (watched == W.lvRadioPlaylist->viewport())
            return ShowCellToolTip(W.lvRadioPlaylist, static_cast<QHelpEvent*>(event));
        return widget && ShowToolTip(widget, static_cast<QHelpEvent*>(event));
    case QEvent::ToolTipChange:
        if (widget && widget->property(kNamedByHint).toBool())
            widget->setAccessibleName(widget->toolTip());
        break;
    case QEvent::EnabledChange:
        if (watched == W.pnPlayer)
            ScheduleUpdate();  // locked or unlocked
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain arrows seek; Ctrl+arrows belong to the next and previous shortcuts.
        const bool seekKey = (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
        // The seek bar's own arrows and those that reach the player panel seek by 5 s.
        const bool seekHere = watched == W.ScrollBar1 || watched == W.pnPlayer
            || (widget && qobject_cast<QAbstractButton*>(widget) && W.pnPlayer->isAncestorOf(widget));
        // Seeking here includes the arrows that reach buttons inside the player panel.
        if (seekKey && seekHere) {
            SeekBy(key->key() == Qt::Key_Right ? kSeekStepSeconds : -kSeekStepSeconds);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // While the balance handle is dragged and NearCentre reports the pointer close to the
        // middle, the handle is held at 0 and the move is consumed.
        if (watched == W.TrackBar2 && W.TrackBar2->isSliderDown()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int handle = W.TrackBar2->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, W.TrackBar2);
            const int steps = W.TrackBar2->maximum() - W.TrackBar2->minimum();
            if (NearCentre(mouse->position().toPoint().x(), W.TrackBar2->width(), handle, steps)) {
                W.TrackBar2->setSliderPosition(0);
                return true;
            }
        }
        break;
    case QEvent::MouseButtonDblClick:
        // A double-click resets the balance to centre and is consumed, so the slider does not act
        // on it too.
        if (watched == W.TrackBar2 && W.TrackBar2->isEnabled()) {
            W.TrackBar2->setValue(0);
            return true;
        }
        break;
    default:
        break;
    }
    // All other events pass on unchanged.
    return QObject::eventFilter(watched, event);
}

bool TMainDesktop::ShowCellToolTip(TListView* list, QHelpEvent* help)
{
    const QModelIndex index = list->indexAt(help->pos());
    const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
    const QRect cell = list->visualRect(index);
    // The text as drawn: the cell less its icon and the style's margins.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    // The icon's width and a margin are subtracted only when the cell has a decoration.
    const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : list->iconSize().width() + margin;
    // With a cell 120 pixels wide, no icon and a margin of 3, text wider than 114 pixels counts as
    // cut.
    const bool cut = !text.isEmpty() && list->fontMetrics().horizontalAdvance(text) > cell.width() - icon - 2 * margin;
    if (cut)
        QToolTip::showText(help->globalPos(), text, list->viewport(), cell);
    else
        QToolTip::hideText();
    // True in both cases, so the viewport never shows its own tooltip for a cell.
    return true;
}

void TMainDesktop::ScheduleUpdate()
{
    // FUpdatePending coalesces the changes made in one turn of the loop into a single UpdateNow.
    if (FUpdatePending)
        return;
    FUpdatePending = true;
    QTimer::singleShot(0, this, [this] { UpdateNow(); });
}

void TMainDesktop::UpdateNow()
{
    // The flag is cleared before Update, so a change made during it schedules another update.
    FUpdatePending = false;
    if (FBridge)
        FBridge->Update(Gather());
}

void TMainDesktop::SetStatusToolTips(const QString& text)
{
    W.lbTrack->setToolTip(text);
    // The tray icon may be absent; an empty text shows the program name instead.
    if (W.tiMain)
        W.tiMain->setToolTip(text.isEmpty() ? QStringLiteral("Orvanta") : text);
}

void TMainDesktop::StartBridge(bool startBus)
{
    // The bridge gets this object both as its IMprisPlayer controls and as its parent, so the
    // controls outlive it.
    FBridge = new TDesktopBridge(this, this);
    FBridge->setObjectName(QStringLiteral("desktopBridge"));
    // The window counts as in front only when it is visible, not minimized and active.
    FBridge->SetWindowActive([this] { return W.isVisible() && !W.isMinimized() && W.isActiveWindow(); });
    FBridge->SetNotificationsEnabled(W.Settings().NotifyEnabled);
    connect(FBridge, &TDesktopBridge::TextChanged, this, &TMainDesktop::SetStatusToolTips);
    // The bus services and the notifications' picture are not needed for the window's first
    // picture: they come after it.
    AfterFirstPaintLater(&W, [bridge = QPointer<TDesktopBridge>(FBridge), startBus] {
        // QPointer makes the deferred call do nothing if the bridge is already gone.
        if (!bridge)
            return;
        bridge->SetEmblem(QIcon(QStringLiteral(":/img/orvanta.svg")).pixmap(64, 64).toImage());
        if (startBus)
            bridge->Start();
    });

    ConnectTriggers();
    ScheduleUpdate();
}

// ---- The desktop's commands -------------------------------------------------------------------

void TMainDesktop::Play()
{
    const int status = W.b ? W.b->Status() : PlayerStatus::NothingOpen;
    // Paused is resumed by pressing Pause again; while playing nothing is pressed.
    if (status == PlayerStatus::Paused)
        Press(W.bPause);  // resumes
    else if (status != PlayerStatus::Playing)
        Press(W.bPlay);
}

void TMainDesktop::Pause()
{
    if (W.b && W.b->Status() == PlayerStatus::Playing)
        Press(W.bPause);
}

void TMainDesktop::Stop()
{
    Press(W.bStop);
}

void TMainDesktop::Next()
{
    Press(W.bNext);
}

void TMainDesktop::Previous()
{
    Press(W.bPrevious);
}

void TMainDesktop::SetPosition(qint64 us)
{
    QSlider* bar = W.ScrollBar1;
    // Microseconds are turned into seconds and clamped to the bar: 90 500 000 becomes 90.
    if (bar->isEnabled() && W.b && IsOpen(W.b->Status()))
        bar->setValue(int(qBound(qint64(0), us / 1000000, qint64(bar->maximum()))));
}

void TMainDesktop::SetVolume(double volume)
{
    // A volume of 0..1 maps onto steps 0..10: 0.46 gives 4.6 and rounds to 5.
    if (W.tbVolume->isEnabled())
        W.tbVolume->setValue(qRound(qBound(0.0, volume, 1.0) * 10));
}

qint64 TMainDesktop::PositionUs() const
{
    // 0 when nothing is open; otherwise SecondsPosition times 1e6.
    return W.b && IsOpen(W.b->Status()) ? qint64(W.b->SecondsPosition() * 1e6) : 0;
}

void TMainDesktop::Raise()
{
    // showNormal restores a minimized or hidden window before it is raised and activated.
    W.showNormal();
    W.raise();
    W.activateWindow();
}

void TMainDesktop::Quit()
{
    // Quitting goes through the same handler as the close item of the main menu.
    W.pmiMainCloseClick();
}
