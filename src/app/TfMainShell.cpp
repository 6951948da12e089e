// The window shell: folding the blocks, the tray icon, the menus, the title bar and the skins.
#include "Artwork.h"
#include "FirstPaint.h"
#include "TListView.h"
#include "SkinStyleSheet.h"
#include "TSkinIconEngine.h"
#include "TSkinManager.h"
#include "TTitleBar.h"
#include "TfMain.h"
#include "content/MailSettings.h"
#include "windows/Browser.h"
#include "windows/TfAbout.h"
#include "windows/TfMailer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>

namespace {
const QString kHideAds = QStringLiteral("Скрыть рекламный блок");
const QString kShowAds = QStringLiteral("Показать рекламный блок");
const QString kHidePlaylist = QStringLiteral("Скрыть плейлист");
const QString kShowPlaylist = QStringLiteral("Показать плейлист");

// Skin entries in menu order; an entry's skin is its caption followed by " (internal)".
const char* const kSkinEntries[] = { "TV-b", "WOT", "XPSilver", "Snow Leopard", "Ubuntu", "Android OS", "iOS4" };

// ilShowHide: picture and the skin section whose text colour tints it.
struct ImageOfList {
    const char* picture;
    const char* section;
};
const ImageOfList kShowHide[9] = {
    { "playlist-hide", "SPEEDBUTTON_SMALL" }, { "playlist-show", "SPEEDBUTTON_SMALL" },
    { "ads-hide", "SPEEDBUTTON_SMALL" },      { "ads-show", "SPEEDBUTTON_SMALL" },
    { "loop", "SPEEDBUTTON" },                { "random", "SPEEDBUTTON" },
    { "radio-off", "TITLEBAR" },              { "radio-on", "TITLEBAR" },
    { "refresh", "TITLEBAR" },
};

// The section buttons: picture and the caption naming the section of the label's site.
const char* const kSections[8][2] = {
    { "section-news", "Новости" }, { "section-releases", "Релизы" }, { "section-artists", "Артисты" },
    { "section-video", "Видео" },  { "section-events", "Афиша" },    { "section-shop", "Магазин" },
    { "section-forum", "Форум" },  { "section-label", "О лейбле" },
};

// Menu captions stay exactly as written: an ampersand is shown, never taken as an accelerator.
QString MenuCaption(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString CaptionOf(const QAction* action)
{
    return action->text().replace(QLatin1String("&&"), QLatin1String("&"));
}

QAction* AddEntry(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(MenuCaption(caption));
    a->setObjectName(QLatin1String(name));
    return a;
}

QPixmap DefaultBanner()
{
    QPixmap pm(339, 176);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QSvgRenderer(QStringLiteral(":/img/banner.svg")).render(&p);
    return pm;
}

// Draws image `index` of the show/hide list ahead for a button whose icons are `size` pixels.
void ShowHideImageAhead(TSkinManager* skins, int index, const QSize& size)
{
    RenderSkinIconAhead(QLatin1String(kShowHide[index].picture), skins, QLatin1String(kShowHide[index].section), size);
}

} // namespace

// The shell's set-up: plain steps over the window's private controls.
struct TfMainShellParts {
    static void FitToBlocks(TfMain& w);
    static void SetTickerColours(TfMain& w, QColor background);
    static void SetUpPictures(TfMain& w);
    static void SetUpTitleBar(TfMain& w);
    static void SetUpMenus(TfMain& w);
    static void SetUpTray(TfMain& w);
};

// The blocks are in fixed-size layouts: laying them out again makes the window's height
// follow the blocks that are shown (the window's auto-size).
void TfMainShellParts::FitToBlocks(TfMain& w)
{
    w.Client->layout()->activate();
    w.layout()->activate();
}

// The ticker's background; its text stays silver where silver reads on it, and is darkened
// just enough where it does not (the light skins).
void TfMainShellParts::SetTickerColours(TfMain& w, QColor background)
{
    const QColor text(SkinLegible(QColor(Qt::lightGray).rgb(), background.rgb()));
    QPalette p = w.rtmAds->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    w.rtmAds->setPalette(p);
    w.rtmAds->setAutoFillBackground(true);
}

void TfMainShellParts::SetUpPictures(TfMain& w)
{
    // The pictures of the window's first picture are drawn on a worker while the window is made.
    for (const ImageOfList& i : kShowHide)
        w.ilShowHide << SkinIcon(QLatin1String(i.picture), w.smMain, QLatin1String(i.section));
    const std::pair<QToolButton*, int> shown[] = { { w.bHidePlaylist, ShowHideImage::PlaylistShown },
        { w.bHideAds, ShowHideImage::AdsShown }, { w.bLoop, ShowHideImage::Loop }, { w.bRandom, ShowHideImage::Random } };
    for (const auto& [button, index] : shown) {
        w.SetImageIndex(button, index);
        ShowHideImageAhead(w.smMain, index, button->iconSize());
    }
    const std::pair<QToolButton*, const char*> transport[] = { { w.bPrevious, "previous" }, { w.bPlay, "play" },
        { w.bPause, "pause" }, { w.bStop, "stop" }, { w.bNext, "next" } };
    for (const auto& [button, picture] : transport) {
        button->setIcon(SkinIcon(QLatin1String(picture), w.smMain, QStringLiteral("BUTTON")));
        RenderSkinIconAhead(QLatin1String(picture), w.smMain, QStringLiteral("BUTTON"), button->iconSize());
    }
    // The section pictures keep their own colours.
    for (int i = 0; i < 8; ++i) {
        const QLatin1String picture(kSections[i][0]);
        w.sSpeedButtons[i]->setIcon(SkinIcon(picture, nullptr, QString()));
        w.sSpeedButtons[i]->setIconSize(QSize(40, 40));
        w.sSpeedButtons[i]->setText(QString::fromUtf8(kSections[i][1]));
        RenderSkinIconAhead(picture, nullptr, QString(), QSize(40, 40));
    }
    // The banner's page is not the one shown first: its own picture is drawn once the window is
    // up, unless a downloaded banner came first.
    AfterFirstPaintLater(&w, [&w] {
        if (w.imgBanner->pixmap().isNull())
            w.imgBanner->setPixmap(DefaultBanner());
    });
    QGuiApplication::setDesktopFileName(QStringLiteral("orvanta"));
    // Only the desktop shows the program's picture (title bars, task bar): it may come just
    // after the window's first picture.
    AfterFirstPaintLater(&w, [&w] {
        const QIcon appIcon(QStringLiteral(":/img/orvanta.svg"));
        QApplication::setWindowIcon(appIcon);
        w.setWindowIcon(appIcon);
    });
}

// The title bar's pictures come from the skin; its item 0 drops down the main menu.
void TfMainShellParts::SetUpTitleBar(TfMain& w)
{
    TTitleBar* bar = w.tbMain;
    bar->SetImages(w.ilShowHide);
    bar->SetItemImage(2, ShowHideImage::RadioOff);
    bar->SetItemImage(3, ShowHideImage::Refresh);
    // The logo is drawn narrower than its button's icon size, so it is left to its paint.
    bar->Item(0)->setIcon(SkinIcon(QStringLiteral("logo"), w.smMain, QStringLiteral("TITLEBAR")));
    bar->Item(0)->setMenu(w.pmMain);
    for (const auto& [button, picture] : { std::pair{ bar->MinimizeButton(), "minimize" }, std::pair{ bar->CloseButton(), "close" } }) {
        button->setIcon(SkinIcon(QLatin1String(picture), w.smMain, QStringLiteral("TITLEBAR")));
        RenderSkinIconAhead(QLatin1String(picture), w.smMain, QStringLiteral("TITLEBAR"), button->iconSize());
    }
    for (const auto& [item, index] : { std::pair{ 2, ShowHideImage::RadioOff }, std::pair{ 3, ShowHideImage::Refresh } })
        ShowHideImageAhead(w.smMain, index, bar->Item(item)->iconSize());
}

void TfMainShellParts::SetUpMenus(TfMain& w)
{
    w.pmMain = new QMenu(&w);
    w.pmMain->setObjectName(QStringLiteral("pmMain"));
    QMenu* skins = w.pmMain->addMenu(MenuCaption(QStringLiteral("Скины")));
    auto* group = new QActionGroup(&w);
    group->setExclusive(true);
    for (const char* entry : kSkinEntries) {
        QAction* a = skins->addAction(MenuCaption(QLatin1String(entry)));
        a->setCheckable(true);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, &w, [&w, a] { w.ChangeSkin(a); });
        w.pmiSkins << a;
    }
    w.pmiSkins.first()->setChecked(true);
    QMenu* help = w.pmMain->addMenu(MenuCaption(QStringLiteral("Помощь")));
    w.pmiMainSite = AddEntry(help, "pmiMainSite", QStringLiteral("Официальный сайт"));
    w.pmiMainContacts = AddEntry(help, "pmiMainContacts", QStringLiteral("Контакты"));
    w.pmiMainAbout = AddEntry(help, "pmiMainAbout", QStringLiteral("О программе"));
    // The program's end is also reachable where no tray shows the icon.
    w.pmMain->addSeparator();
    QAction* close = AddEntry(w.pmMain, "pmiMainClose", QStringLiteral("Закрыть"));
    QObject::connect(w.pmiMainSite, &QAction::triggered, &w, &TfMain::pmiMainSiteClick);
    QObject::connect(w.pmiMainContacts, &QAction::triggered, &w, &TfMain::pmiMainContactsClick);
    QObject::connect(w.pmiMainAbout, &QAction::triggered, &w, &TfMain::pmiMainAboutClick);
    QObject::connect(close, &QAction::triggered, &w, &TfMain::pmiMainCloseClick);
}

void TfMainShellParts::SetUpTray(TfMain& w)
{
    w.pmTray = new QMenu(&w);
    w.pmTray->setObjectName(QStringLiteral("pmTray"));
    w.pmItemShowHide = AddEntry(w.pmTray, "pmItemShowHide", QStringLiteral("Показать/Скрыть"));
    QAction* about = AddEntry(w.pmTray, "pmiTrayAbout", QStringLiteral("О программе"));
    w.pmTray->addSeparator();
    QAction* close = AddEntry(w.pmTray, "pmiTrayClose", QStringLiteral("Закрыть"));
    QObject::connect(w.pmItemShowHide, &QAction::triggered, &w, &TfMain::pmItemShowHideClick);
    QObject::connect(about, &QAction::triggered, &w, &TfMain::pmiMainAboutClick);
    QObject::connect(close, &QAction::triggered, &w, &TfMain::pmiMainCloseClick);

    w.tiMain = new QSystemTrayIcon(QIcon(QStringLiteral(":/img/tray.svg")), &w);
    w.tiMain->setObjectName(QStringLiteral("tiMain"));
    w.tiMain->setToolTip(QStringLiteral("Orvanta"));
    w.tiMain->setContextMenu(w.pmTray);
    // Only the double click acts: a single click does nothing, so a double click is not also
    // taken as one.
    QObject::connect(w.tiMain, &QSystemTrayIcon::activated, &w, [&w](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            w.pmItemShowHideClick();
    });
    // Putting it in the tray asks the desktop over its bus; the window is drawn first.
    AfterFirstPaintLater(&w, [&w] { w.tiMain->show(); });
    // The program lives on in the tray when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
}



void TfMain::ConnectShell()
{
    setProperty("skinSection", QStringLiteral("FORM"));
    TfMainShellParts::SetUpPictures(*this);
    TfMainShellParts::SetUpMenus(*this);
    TfMainShellParts::SetUpTitleBar(*this);
    TfMainShellParts::SetUpTray(*this);
    TfMainShellParts::SetTickerColours(*this, QColor(42, 42, 42));
    connect(bHideAds, &QToolButton::clicked, this, &TfMain::bHideAdsClick);
    connect(bHidePlaylist, &QToolButton::clicked, this, &TfMain::bHidePlaylistClick);
    lvPlayList->OnMouseLeave = [this] { lvPlayListMouseLeave(); };
    lvRadioPlaylist->OnMouseLeave = [this] { lvRadioPlaylistMouseLeave(); };
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            aeMainDeactivate();
    });
}

void TfMain::SetImageIndex(QToolButton* button, int index)
{
    const bool valid = index >= 0 && index < ilShowHide.size();
    button->setProperty("imageIndex", valid ? index : -1);
    button->setIcon(valid ? ilShowHide[index] : QIcon());
}

int TfMain::ImageIndex(const QToolButton* button)
{
    const QVariant v = button->property("imageIndex");
    return v.isValid() ? v.toInt() : -1;
}

void TfMain::bHideAdsClick()
{
    pnAds->setVisible(pnAds->isHidden());
    TfMainShellParts::FitToBlocks(*this);
    // The hint tells what the block was before the click.
    if (bHideAds->toolTip() != kHideAds) {
        bHideAds->setToolTip(kHideAds);
        SetImageIndex(bHideAds, ShowHideImage::AdsShown);
        imgBanner->update();
    } else {
        bHideAds->setToolTip(kShowAds);
        SetImageIndex(bHideAds, ShowHideImage::AdsHidden);
    }
}

void TfMain::bHidePlaylistClick()
{
    if (bHidePlaylist->toolTip() == kShowPlaylist) {
        bHidePlaylist->setToolTip(kHidePlaylist);
        SetImageIndex(bHidePlaylist, ShowHideImage::PlaylistShown);
    } else {
        bHidePlaylist->setToolTip(kShowPlaylist);
        SetImageIndex(bHidePlaylist, ShowHideImage::PlaylistHidden);
    }
    nbPlaylists->setVisible(nbPlaylists->isHidden());
    TfMainShellParts::FitToBlocks(*this);
}

void TfMain::HidePlaylistForRadio()
{
    if (nbPlaylists->isHidden()) {
        PlaylistWasHidden = true;
        return;
    }
    PlaylistWasHidden = false;
    bHidePlaylist->setToolTip(kShowPlaylist);
    SetImageIndex(bHidePlaylist, ShowHideImage::PlaylistHidden);
    nbPlaylists->hide();
    TfMainShellParts::FitToBlocks(*this);
}

void TfMain::RestorePlaylistAfterRadio()
{
    if (!nbPlaylists->isHidden() || PlaylistWasHidden)
        return;
    bHidePlaylist->setToolTip(kHidePlaylist);
    SetImageIndex(bHidePlaylist, ShowHideImage::PlaylistShown);
    nbPlaylists->show();
    TfMainShellParts::FitToBlocks(*this);
}

void TfMain::ChangeSkin(QAction* sender)
{
    smMain->SetSkinName(CaptionOf(sender) + QStringLiteral(" (internal)"));
    const QColor edit = smMain->SectionColor(smMain->GetSkinIndex(QStringLiteral("EDIT")));
    if (edit.isValid())
        TfMainShellParts::SetTickerColours(*this, edit);
    smMain->RepaintForms(true);
}

void TfMain::pmItemShowHideClick()
{
    // A minimised window counts as shown: it is hidden, and shown again restored and in front.
    setVisible(!isVisible());
    if (isVisible()) {
        showNormal();
        raise();
        activateWindow();
    }
}

void TfMain::aeMainDeactivate()
{
    tbMain->SetItemNormal(0);
}

void TfMain::pmiMainAboutClick()
{
    TfAbout::ShowAbout(FSettings.SiteUrl, FSettings.SiteText, FSettings.AboutOutsidePage);
}

void TfMain::pmiMainContactsClick()
{
    // While a feedback window is open the entry does nothing, not even raise it.
    if (fMailer)
        return;
    TfMailer::ShowMailer(MailSettings::From(FSettings), [this] { return IsConnectedToInternet(); });
}

void TfMain::pmiMainSiteClick()
{
    OpenWebPage(FSettings.SiteUrl);
}

void TfMain::lvPlayListMouseLeave()
{
    lvPlayList->ClearSelection();
}

void TfMain::lvRadioPlaylistMouseLeave()
{
    lvRadioPlaylist->ClearSelection();
}
