#include "TfNews.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

TfNews* fNews = nullptr;

namespace {
constexpr int kFrameMs = 16;
}
QPointer<QWidget> TfNews::MainWindow;
QPointer<TfNews> TfNews::FSpare;

TfNews::TfNews()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("fNews"));
    setWindowTitle(QStringLiteral("Новые треки"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice: it leaves the keyboard focus where the listener has it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);

    sPanel1 = new QFrame(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setGeometry(0, 0, kWidth, kHeight);

    sLabelFX1 = new QLabel(QStringLiteral("Есть новинки!"), sPanel1);
    sLabelFX1->setObjectName(QStringLiteral("sLabelFX1"));
    sLabelFX1->setGeometry(1, 1, 259, 24);
    sLabelFX1->setAlignment(Qt::AlignCenter);
    QFont heading(QStringLiteral("Tahoma"));
    heading.setPixelSize(13);
    sLabelFX1->setFont(heading);
    // The shadow reaches 3 px up and left and 5 px down and right of the text: a soft shadow
    // 1 px down-right with a 4 px spread.
    auto* shadow = new QGraphicsDropShadowEffect(sLabelFX1);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor(0, 0, 0, 200));
    sLabelFX1->setGraphicsEffect(shadow);

    lbNews = new QListWidget(sPanel1);
    lbNews->setObjectName(QStringLiteral("lbNews"));
    lbNews->setGeometry(1, 25, 259, 219);
    lbNews->setFont(QFont(QStringLiteral("Tahoma"), 8));
    // A click anywhere closes the popup; its list never takes the keyboard from the listener.
    lbNews->setFocusPolicy(Qt::NoFocus);
    // The skin's EDIT colours, as every list of the program.
    lbNews->setProperty("skinSection", QStringLiteral("EDIT"));
    lbNews->setStyleSheet(QStringLiteral("QListWidget#lbNews::item { min-height: 15px; }"));

    sLabelFX1->installEventFilter(this);
    lbNews->installEventFilter(this);
    lbNews->viewport()->installEventFilter(this);
    FormCreate();
}

TfNews::~TfNews()
{
    if (fNews == this)
        fNews = nullptr;
}

TfNews* TfNews::ShowLines(const QStringList& lines)
{
    if (fNews) {
        fNews->AddBatch(lines);
        return fNews;
    }
    TfNews* news = FSpare ? FSpare.data() : new TfNews;
    FSpare = nullptr;
    // The rows go in and are laid out before the window shows, so that its first paint is its
    // only one.
    news->AddBatch(lines);
    news->lbNews->doItemsLayout();
    news->Place();  // a spare is placed again, on the screen as it is now
    fNews = news;
    // The refresh that brought the lines has just changed the main window's list; its layout and
    // repaint go first, and the popup comes a frame after them, so that neither holds up the
    // other (on a busy machine the repaint may come late: the frame counts from then).
    const auto showNow = [news] {
        if (news->Exited)
            return;
        news->show();
        // Showing posts a repaint of every child, which the window's first exposure paints
        // anyway: without them the popup is painted once, not twice in a row.
        QCoreApplication::removePostedEvents(news, QEvent::UpdateLater);
        for (QWidget* child : news->findChildren<QWidget*>())
            QCoreApplication::removePostedEvents(child, QEvent::UpdateLater);
    };
    QTimer::singleShot(kShowDelayMs, news, [news, showNow] { QTimer::singleShot(kFrameMs, news, showNow); });
    return news;
}

void TfNews::Prepare()
{
    if (FSpare || fNews)
        return;
    auto* news = new TfNews;
    news->winId();  // the native window, created hidden
    news->ensurePolished();
    for (QWidget* child : news->findChildren<QWidget*>())
        child->ensurePolished();
    // One rendering into a pixmap lays out the list and fills the style's, the fonts' and the
    // shadow's caches, which the first paint on the screen would otherwise fill.
    QPixmap warm(news->size());
    news->render(&warm);
    FSpare = news;
}

void TfNews::DropSpare()
{
    delete FSpare.data();
}

void TfNews::SetMainWindow(QWidget* mainWindow)
{
    MainWindow = mainWindow;
}

void TfNews::AddBatch(const QStringList& lines)
{
    lbNews->insertItems(0, lines);
}

void TfNews::InsertTop(const QString& line)
{
    lbNews->insertItem(0, line);
}

QStringList TfNews::Lines() const
{
    QStringList out;
    for (int i = 0; i < lbNews->count(); ++i)
        out << lbNews->item(i)->text();
    return out;
}

QPoint TfNews::PlaceFor(const QRect& screen, const QRect& available, const QSize& size)
{
    const int lift = qMax(0, screen.bottom() - available.bottom());
    return {screen.right() + 1 - size.width(), screen.bottom() + 1 - size.height() - lift};
}

void TfNews::FormCreate()
{
    Exited = false;
    Place();
}

void TfNews::Place()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(PlaceFor(screen->geometry(), screen->availableGeometry(), size()));
}

void TfNews::closeEvent(QCloseEvent* event)
{
    if (Exited) {
        event->accept();   // WA_DeleteOnClose frees it
        if (fNews == this)
            fNews = nullptr;
    } else
        event->ignore();
}

bool TfNews::eventFilter(QObject* watched, QEvent* event)
{
    // The list repaints all its rows when the popup gains or loses activation, for the
    // selection's colours; with the same colours in both states nothing changes.
    if (watched == lbNews
        && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        && lbNews->palette().isEqual(QPalette::Active, QPalette::Inactive))
        return true;
    if (event->type() == QEvent::MouseButtonPress
        && (watched == sLabelFX1 || watched == lbNews->viewport())) {
        lbNewsMouseDown();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfNews::lbNewsMouseDown()
{
    Exited = true;
    close();
    if (QWidget* main = MainWindow.data()) {
        main->show();
        if (main->isMinimized())
            main->showNormal();
        main->raise();
        main->activateWindow();
    }
}
