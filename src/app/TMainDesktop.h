#pragma once
// The main window as a good citizen of the desktop: every control reachable from the keyboard
// in a sensible order, named for screen readers, with the shortcuts and media keys, value
// tooltips on the bars, the balance's sticky centre, whole texts of cut-off list cells, the
// "station — song" tooltips, and the media-player interface and notifications (TDesktopBridge).
//
// Every key, media key and command of the desktop presses the same control as the listener
// would (or moves the same bar), so a control that is locked (disabled during the jingle)
// ignores them as it ignores the mouse. UI thread only; created by the window, its child.
#include "NowPlaying.h"
#include "platform/MprisService.h"

#include <QList>
#include <QObject>
#include <functional>

class QAbstractSlider;
class QHelpEvent;
class QKeyEvent;
class QKeySequence;
class QToolButton;
class QWidget;
class TDesktopBridge;
class TListView;
class TfMain;

class TMainDesktop : public QObject, private IMprisPlayer {
    Q_OBJECT
public:
    // Sets up the window's controls; `startBus`: put the media-player interface and the
    // notifications on the session bus now.
    explicit TMainDesktop(TfMain& window, bool startBus = true);
    ~TMainDesktop() override;

    TDesktopBridge* Bridge() const { return FBridge; }
    // What plays, read from the window's state (never from its widgets' texts).
    NowPlaying Gather() const;
    // Tells the desktop what changed, once, after the current burst of events.
    void ScheduleUpdate();
    void UpdateNow();

    // The keyboard's commands.
    void PlayPause() override;   // Space, the media key: pause or resume, or play
    void SeekBy(int seconds);    // Right/Left on the seek bar or the player panel
    void VolumeBy(int steps);    // Ctrl+Up/Down
    void PressFocused();         // Space/Enter on a focused button, Enter in a list

    // The controls in the order Tab visits them.
    QList<QWidget*> FocusChain() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IMprisPlayer: the desktop's commands.
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void SetPosition(qint64 us) override;
    void SetVolume(double volume) override;
    qint64 PositionUs() const override;
    void Raise() override;
    void Quit() override;

    void NameControls();
    void SetUpFocus();
    void SetUpShortcuts();
    void SetUpBars();
    void StartBridge(bool startBus);
    void ConnectTriggers();  // TMainDesktopState.cpp
    void Shortcut(const QKeySequence& keys, std::function<void()> action);
    static void Press(QToolButton* button);
    bool ListKey(TListView* list, QKeyEvent* key);
    bool ShowToolTip(QWidget* widget, QHelpEvent* help);
    bool ShowCellToolTip(TListView* list, QHelpEvent* help);
    void ShowBarValue(QAbstractSlider* bar, const QString& text);
    void SetStatusToolTips(const QString& text);

    TfMain& W;
    TDesktopBridge* FBridge = nullptr;
    bool FUpdatePending = false;
};
