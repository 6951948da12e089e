#pragma once
// The new-tracks popup: a small borderless window in the bottom right corner of the primary
// screen, just above a panel at the bottom, listing the tracks a refresh brought in.
//
// Use (UI thread only):
//   TfNews::SetMainWindow(mainWindow);          // once, at start-up
//   TfNews::ShowLines({"Title / Artist / Album", ...});   // newest batch, in list order
// `ShowLines` creates and shows the popup when `fNews` is nullptr, then inserts the batch above
// the lines already shown. `InsertTop` inserts one line at the top, for callers that add lines
// one by one (last entry first).
//
// Building the window, its native window, its style and its first rendering costs the UI thread
// a frame or more; `Prepare` does that ahead of time on a hidden spare, which the next
// `ShowLines` fills and shows. `DropSpare` frees it (at exit).
//
// The popup has no owner and no taskbar entry and stays on top. It refuses every close except a
// mouse press on its heading or its list, which destroys it (`fNews` becomes nullptr again) and
// brings the main window forward: shown, restored and active, also from the tray.
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;

class TfNews : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 261;
    static constexpr int kHeight = 245;
    // ShowLines shows a new popup this long (ms) after it has been filled, and one frame more.
    static constexpr int kShowDelayMs = 40;

    TfNews();
    ~TfNews() override;

    // Creates and shows the popup if it is absent, then inserts `lines` above the lines it
    // already holds, keeping their order. Returns the popup (also `fNews`).
    static TfNews* ShowLines(const QStringList& lines);
    // Builds a hidden spare popup unless one is ready or the popup is open. UI thread.
    static void Prepare();
    static void DropSpare();
    // The spare that Prepare built and no ShowLines has taken yet; nullptr when there is none.
    static TfNews* Spare() { return FSpare.data(); }
    // The window the popup brings forward when clicked; may be nullptr. Kept weakly.
    static void SetMainWindow(QWidget* mainWindow);

    // Inserts `lines` above the current ones, in the given order.
    void AddBatch(const QStringList& lines);
    void InsertTop(const QString& line);
    QStringList Lines() const;

    // Top-left corner of a window of `size` put in the bottom right corner of a screen whose
    // whole area is `screen` and whose area free of panels is `available`. Only a panel along
    // the bottom edge lifts the window.
    static QPoint PlaceFor(const QRect& screen, const QRect& available, const QSize& size);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void Place();
    void lbNewsMouseDown();

    bool Exited = false;
    QFrame* sPanel1 = nullptr;
    QLabel* sLabelFX1 = nullptr;
    QListWidget* lbNews = nullptr;
    static QPointer<QWidget> MainWindow;
    static QPointer<TfNews> FSpare;
};

// The open popup, nullptr when there is none.
extern TfNews* fNews;
