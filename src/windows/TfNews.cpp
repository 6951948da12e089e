#include "TfNews.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>

TfNews* fNews = nullptr;
QPointer<QWidget> TfNews::MainWindow;

TfNews::TfNews()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fNews"));
    setWindowTitle(QStringLiteral("Новые треки"));
    setAttribute(Qt::WA_DeleteOnClose);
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
    // The skin's EDIT colours, as every list of the program.
    lbNews->setProperty("skinSection", QStringLiteral("EDIT"));
    lbNews->setStyleSheet(QStringLiteral("QListWidget#lbNews::item { min-height: 15px; }"));

    sLabelFX1->installEventFilter(this);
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
    if (!fNews) {
        fNews = new TfNews;
        fNews->show();
    }
    fNews->AddBatch(lines);
    return fNews;
}

void TfNews::SetMainWindow(QWidget* mainWindow)
{
    MainWindow = mainWindow;
}

void TfNews::AddBatch(const QStringList& lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        InsertTop(lines[i]);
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
