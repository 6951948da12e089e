// The main window's controls: a fixed 341-pixel-wide client area of three stacked blocks
// (ad block 203, player panel 116, playlist area 227). The window's height follows the
// blocks that are shown.
#include "TTitleBar.h"
#include "TListModel.h"
#include "TListView.h"
#include "TfMain.h"
#include "TRealTimeMarquee.h"
#include "vis/TPanel.h"

#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Creates a W as a child of `parent` and places it at fixed pixel coordinates relative to that
// parent; no layout moves it afterwards. For example, rtmAds sits at (1, 1) inside pnMarquee.
template <class W> W* Place(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Makes a frame fixed at 341 by `height` and tags it with its skin section as a dynamic property.
// The fixed size is what lets the outer layout's SetFixedSize work out the window's height from
// the blocks it holds.
QFrame* Block(QWidget* parent, const char* name, int height, const char* skinSection)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFixedSize(341, height);
    f->setProperty("skinSection", QLatin1String(skinSection));
    return f;
}

// Only "SPEEDBUTTON_SMALL" buttons get auto-raise. NoFocus means a click on a button never takes
// keyboard focus from the lists. With no hint given, the tooltip is left empty.
QToolButton* Button(QWidget* parent, const char* name, QRect r, const char* section, const QString& hint = {})
{
    auto* b = Place<QToolButton>(parent, name, r.x(), r.y(), r.width(), r.height());
    b->setProperty("skinSection", QLatin1String(section));
    b->setToolTip(hint);
    b->setAutoRaise(QLatin1String(section) == QLatin1String("SPEEDBUTTON_SMALL"));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Sets a page step of 1, so a page step moves the value by a single unit. For example, the volume
// bar goes 0..10 and starts at 10.
QSlider* TrackBar(QWidget* parent, const char* name, QRect r, int min, int max, int pos)
{
    auto* s = Place<QSlider>(parent, name, r.x(), r.y(), r.width(), r.height());
    s->setOrientation(Qt::Horizontal);
    s->setRange(min, max);
    s->setValue(pos);
    s->setTickPosition(QSlider::NoTicks);
    s->setPageStep(1);
    s->setProperty("skinSection", QLatin1String("TRACKBAR"));
    s->setFocusPolicy(Qt::NoFocus);
    return s;
}

QLabel* Label(QWidget* parent, const char* name, QRect r, const QString& text)
{
    auto* l = Place<QLabel>(parent, name, r.x(), r.y(), r.width(), r.height());
    l->setTextFormat(Qt::PlainText);  // an ampersand shows as itself
    l->setText(text);
    return l;
}
}

// Client must exist before the three Build calls, because each of them parents its block to
// Client. The blocks stack in order with heights 203 + 116 + 227 = 546, plus the title bar and the
// 1-pixel frame on each side.
void TfMain::BuildLayout()
{
    // Our own title bar stands in for the system's frame and caption: it moves, minimises and
    // closes the window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);  // the skin's window frame
    outer->setSpacing(0);
    // The window keeps the size of what it shows and cannot be resized by hand.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Fixed at 341 so it lines up with the blocks below. Its items are kept in tbMainItems for the
    // handlers that connect to them later.
    tbMain = new TTitleBar(this);
    tbMain->setFixedWidth(341);
    for (int i = 0; i < TTitleBar::kItemCount; ++i)
        tbMainItems[i] = tbMain->Item(i);
    outer->addWidget(tbMain);

    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    auto* cl = new QVBoxLayout(Client);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->setSizeConstraint(QLayout::SetFixedSize);
    // Each Build call sets the member that the addWidget lines below use, so it has to come before
    // them.
    BuildAdBlock();
    BuildPlayerPanel();
    BuildPlaylists();
    cl->addWidget(pnAds);
    cl->addWidget(pnPlayer);
    cl->addWidget(nbPlaylists);
    outer->addWidget(Client);
}

void TfMain::BuildAdBlock()
{
    pnAds = Block(Client, "pnAds", 203, "CHECKBOX");
    pnMarquee = Place<QFrame>(pnAds, "pnMarquee", 1, 1, 339, 25);
    pnMarquee->setProperty("skinSection", QStringLiteral("PANEL"));
    rtmAds = Place<TRealTimeMarquee>(pnMarquee, "rtmAds", 1, 1, 337, 23);
    nbAdButtons = Place<QStackedWidget>(pnAds, "nbAdButtons", 1, 26, 339, 176);
    nbAdButtons->setProperty("skinSection", QStringLiteral("CHECKBOX"));

    auto* buttons = new QWidget(nbAdButtons);
    buttons->setObjectName(QStringLiteral("Buttons"));
    // i % 4 picks the column and i / 4 picks the row. For example, button 6 (i = 5) lands at x 98,
    // y 96, as a 65 × 65 button named sSpeedButton6.
    const int xs[4] = { 15, 98, 177, 261 };
    const int ys[2] = { 16, 96 };
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "sSpeedButton" + QByteArray::number(i + 1);
        sSpeedButtons[i] = Button(buttons, name.constData(), QRect(xs[i % 4], ys[i / 4], 65, 65), "SPEEDBUTTON");
        sSpeedButtons[i]->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
    nbAdButtons->addWidget(buttons);

    // The second page (index 1) of nbAdButtons holds the banner label, which fills the page's 339
    // × 176 area.
    auto* banner = new QWidget(nbAdButtons);
    banner->setObjectName(QStringLiteral("Banner"));
    imgBanner = Place<QLabel>(banner, "imgBanner", 0, 0, 339, 176);
    imgBanner->setAlignment(Qt::AlignCenter);
    imgBanner->setCursor(Qt::PointingHandCursor);
    nbAdButtons->addWidget(banner);
    // The section buttons show first; switching to index 1 brings up the banner page.
    nbAdButtons->setCurrentIndex(0);
}

void TfMain::BuildPlayerPanel()
{
    pnPlayer = Block(Client, "pnPlayer", 116, "PANEL");
    // At 283 pixels wide, the label ends before bHideAds, which starts at x 292.
    lbTrack = Label(pnPlayer, "lbTrack", QRect(7, 5, 283, 13), QStringLiteral("Есть соединение с Интернетом"));
    panel2 = Place<TPanel>(pnPlayer, "panel2", 7, 22, 115, 68);
    panel2->setProperty("skinSection", QStringLiteral("PANEL"));
    panel2->SetCaption(QStringLiteral("Выберите трек"));

    bLoop = Button(pnPlayer, "bLoop", QRect(128, 32, 22, 22), "SPEEDBUTTON", QStringLiteral("Зациклить плейлист"));
    bLoop->setCheckable(true);
    bRandom = Button(pnPlayer, "bRandom", QRect(156, 32, 22, 22), "SPEEDBUTTON", QStringLiteral("В случайном порядке"));
    bRandom->setCheckable(true);
    tbVolume = TrackBar(pnPlayer, "tbVolume", QRect(192, 32, 79, 20), 0, 10, 10);
    TrackBar2 = TrackBar(pnPlayer, "TrackBar2", QRect(277, 33, 61, 20), -10, 10, 0);

    // Each entry holds the address of the member it fills, so the loop assigns all five transport
    // buttons. bPrevious sits one pixel higher than the others.
    struct T { QToolButton** field; const char* name; int x, y; };
    const T transport[5] = { { &bPrevious, "bPrevious", 128, 59 }, { &bPlay, "bPlay", 170, 60 },
                             { &bPause, "bPause", 212, 60 }, { &bStop, "bStop", 254, 60 }, { &bNext, "bNext", 296, 60 } };
    for (const T& t : transport) {
        *t.field = Button(pnPlayer, t.name, QRect(t.x, t.y, 36, 30), "BUTTON");
        (*t.field)->setIconSize(QSize(20, 20));
    }

    bHideAds = Button(pnPlayer, "bHideAds", QRect(292, 3, 22, 22), "SPEEDBUTTON_SMALL", QStringLiteral("Скрыть рекламный блок"));
    bHidePlaylist = Button(pnPlayer, "bHidePlaylist", QRect(316, 3, 22, 22), "SPEEDBUTTON_SMALL", QStringLiteral("Скрыть плейлист"));

    // The two time labels sit on either side of ScrollBar1, which spans x 51 to 289. Label2 is
    // right-aligned so its text ends at the block's edge.
    Label1 = Label(pnPlayer, "Label1", QRect(7, 96, 44, 13), QStringLiteral("00:00:00"));
    Label2 = Label(pnPlayer, "Label2", QRect(291, 96, 44, 13), QStringLiteral("00:00:00"));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts with a range of 0..100 at position 0.
    ScrollBar1 = TrackBar(pnPlayer, "ScrollBar1", QRect(51, 95, 238, 20), 0, 100, 0);
}

void TfMain::BuildPlaylists()
{
    nbPlaylists = new QStackedWidget(Client);
    nbPlaylists->setObjectName(QStringLiteral("nbPlaylists"));
    nbPlaylists->setFixedSize(341, 227);
    nbPlaylists->setProperty("skinSection", QStringLiteral("CHECKBOX"));

    // Builds one playlist page and stores its view through the `view` reference. The order of the
    // calls sets the page index: Player is 0 and Radio is 1. The 1-pixel right margin keeps the
    // view off the block's edge.
    auto page = [this](const char* name, TListView*& view, const char* viewName) {
        auto* p = new QWidget(nbPlaylists);
        p->setObjectName(QLatin1String(name));
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 1, 0);
        view = new TListView(p);
        view->setObjectName(QLatin1String(viewName));
        view->setProperty("skinSection", QStringLiteral("EDIT"));
        l->addWidget(view);
        nbPlaylists->addWidget(p);
    };
    page("Player", lvPlayList, "lvPlayList");
    page("Radio", lvRadioPlaylist, "lvRadioPlaylist");

    // The model has four headers; SetColumns gives one triple for each of them, in the same order.
    lvPlayListModel = new TListModel({ QStringLiteral("Трек"), QStringLiteral("Артист"), QStringLiteral("Альбом"),
                                       QStringLiteral("Инфо") }, true, this);
    lvPlayList->setModel(lvPlayListModel);
    lvPlayList->SetColumns({ { 140, 80, 300 }, { 75, 50, 300 }, { 65, 50, 300 }, { 38, 38, 38 } });
    lvRadioPlaylistModel = new TListModel({ QStringLiteral("Трек"), QStringLiteral("Жанр") }, false, this);
    lvRadioPlaylist->setModel(lvRadioPlaylistModel);
    lvRadioPlaylist->SetColumns({ { 180, 180, 300 }, { 135, 100, 150 } });
    // Both views get the same dark base colour and grey text.
    for (TListView* v : { lvPlayList, lvRadioPlaylist }) {
        QPalette pal = v->palette();
        pal.setColor(QPalette::Base, QColor(26, 26, 26));
        pal.setColor(QPalette::Text, QColor(157, 157, 157));
        v->setPalette(pal);
    }
    // Starts on the track list page.
    nbPlaylists->setCurrentIndex(0);
}
