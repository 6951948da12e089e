/*
 * Builds and runs the About window: a fixed-size top-level widget holding a painted emblem, a site
 * link, the version, a rights notice and a close button. ShowAbout creates at most one window and
 * records it in `fAbout`; closing deletes the window (WA_DeleteOnClose), and the destructor
 * empties `fAbout` so a later call can open a new one. An event filter on the link label and the
 * emblem turns hover, release and Ctrl+left press into the handlers that restyle the link or open
 * a page. The link text is elided to fit the label and elided again whenever the style or font
 * changes.
 */
#include "TfAbout.h"

#include "Browser.h"
#include "update/AnyFileVersion.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>

TfAbout* fAbout = nullptr;

namespace {
// The children's geometries are laid out in these pixels; for example, the 200 px emblem at x 31
// leaves 31 px on the left and 32 px on the right.
constexpr int kWidth = 263;
constexpr int kHeight = 345;

// The label's round emblem on a transparent ground: a dark disc in a bright ring with a note.
QPixmap Emblem(int size)
{
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The 4 px inset keeps the disc's edge off the pixmap's border.
    const QRectF outer(4, 4, size - 8, size - 8);
    // The gradient radius equals the disc's radius, so the 0.86–0.90 stops give a sharp step into
    // the ring: with size 200 the radius is 96 and the orange begins about 83 to 86 px from the
    // centre.
    QRadialGradient ring(outer.center(), outer.width() / 2);
    ring.setColorAt(0.0, QColor(70, 70, 70));
    ring.setColorAt(0.86, QColor(24, 24, 24));
    ring.setColorAt(0.90, QColor(230, 140, 30));
    ring.setColorAt(1.0, QColor(150, 70, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(outer);
    // A beamed pair of notes in the middle.
    const double u = size / 200.0;
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QRectF(58 * u, 118 * u, 34 * u, 24 * u));
    p.drawEllipse(QRectF(112 * u, 106 * u, 34 * u, 24 * u));
    // Each stem stands on the right edge of its note head: the first head spans 58..92 and its
    // stem spans 84..92.
    p.drawRect(QRectF(84 * u, 58 * u, 8 * u, 74 * u));
    p.drawRect(QRectF(138 * u, 46 * u, 8 * u, 74 * u));
    // A 16-unit-thick parallelogram that joins the tops of the two stems.
    QPainterPath beam;
    beam.moveTo(84 * u, 58 * u);
    beam.lineTo(146 * u, 46 * u);
    beam.lineTo(146 * u, 62 * u);
    beam.lineTo(84 * u, 74 * u);
    p.drawPath(beam);
    p.setPen(QColor(230, 140, 30));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(int(18 * u));
    f.setBold(true);
    p.setFont(f);
    // A 28-unit text band, from 148 to 176, below the notes.
    p.drawText(QRectF(0, 148 * u, size, 28 * u), Qt::AlignCenter, QStringLiteral("ORVANTA"));
    return pix;
}

// A centred text in the skin's EDIT colours, so that it reads on every skin.
QLabel* TextLabel(QWidget* parent, const char* name, const QRect& place)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setAlignment(Qt::AlignCenter);
    l->setProperty("skinSection", QStringLiteral("EDIT"));
    return l;
}
}

TfAbout::TfAbout(const QString& siteUrl, const QString& siteText, const QString& outsidePage)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , SiteUrl(siteUrl)
    , OutsidePage(outsidePage)
{
    setObjectName(QStringLiteral("fAbout"));
    setProperty("skinSection", QStringLiteral("FORM"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("О программе ORVANTA"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kWidth, kHeight);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(31, 8, 200, 200);
    imgLogo->setAttribute(Qt::WA_TranslucentBackground);
    imgLogo->setPixmap(Emblem(200));

    lbDeveloper = TextLabel(this, "lbDeveloper", QRect(80, 214, 103, 13));
    lbDeveloper->setCursor(Qt::PointingHandCursor);
    SiteText = siteText;
    // ShowSiteText elides the member, so SiteText must be set before this call.
    ShowSiteText();

    lbVersion = TextLabel(this, "lbVersion", QRect(51, 237, 161, 13));
    lbTnaks = TextLabel(this, "lbTnaks", QRect(49, 260, 165, 39));
    lbTnaks->setWordWrap(true);
    lbTnaks->setText(QStringLiteral("© 2026 ORVANTA\nСвободная программа\nпо лицензии GNU GPL 3+"));

    bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    bClose->setObjectName(QStringLiteral("bClose"));
    bClose->setProperty("skinSection", QStringLiteral("BUTTON"));
    bClose->setGeometry(76, 309, 111, 25);
    connect(bClose, &QPushButton::clicked, this, &TfAbout::bCloseClick);

    // eventFilter tells the two widgets apart by these pointers, so both must exist before the
    // filters are installed.
    lbDeveloper->installEventFilter(this);
    imgLogo->installEventFilter(this);
    FormCreate();
}

TfAbout::~TfAbout()
{
    // Clears the global only if it points at this window, so another window's entry is left alone.
    if (fAbout == this)
        fAbout = nullptr;
}

TfAbout* TfAbout::ShowAbout(const QString& siteUrl, const QString& siteText, const QString& outsidePage)
{
    // A second call while a window is open returns nullptr and neither raises nor refocuses the
    // open window.
    if (fAbout)
        return nullptr;
    fAbout = new TfAbout(siteUrl, siteText, outsidePage);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        fAbout->move(screen->availableGeometry().center() - fAbout->rect().center());
    fAbout->show();
    return fAbout;
}

// The site's address as shown: whole and centred when it fits the link, otherwise cut in the
// middle (both ends stay readable) with the whole address in the tooltip.
void TfAbout::ShowSiteText()
{
    // Applies the skin's font and frame first; measuring before this would use the unstyled width
    // and font.
    lbDeveloper->ensurePolished();
    const QFontMetrics metrics(lbDeveloper->font());
    const int room = lbDeveloper->contentsRect().width();
    const QString shown = metrics.elidedText(SiteText, Qt::ElideMiddle, room);
    lbDeveloper->setText(shown);
    lbDeveloper->setToolTip(shown == SiteText ? QString() : SiteText);
}

void TfAbout::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new skin may bring another font or frame.
    if (lbDeveloper && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        ShowSiteText();
}

void TfAbout::FormCreate()
{
    lbVersion->setText(QStringLiteral("Версия ") + RunningVersion());
}

bool TfAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbDeveloper) {
        if (event->type() == QEvent::Enter)
            lbDeveloperMouseEnter();
        else if (event->type() == QEvent::Leave)
            lbDeveloperMouseLeave();
        else if (event->type() == QEvent::MouseButtonRelease
                 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                 && lbDeveloper->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            lbDeveloperClick();
    } else if (watched == imgLogo && event->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(event);
        imgLogoMouseDown(m->button(), m->buttons(), m->modifiers());
    }
    // Every event is still passed on; the filter never consumes one.
    return QWidget::eventFilter(watched, event);
}

void TfAbout::lbDeveloperClick()
{
    OpenWebPage(SiteUrl);
}

void TfAbout::lbDeveloperMouseEnter()
{
    SetLinkStyle(true);
}

void TfAbout::lbDeveloperMouseLeave()
{
    SetLinkStyle(false);
}

void TfAbout::SetLinkStyle(bool underline)
{
    QFont f = lbDeveloper->font();
    // Clears the other styles so that hovering only toggles the underline.
    f.setBold(false);
    f.setItalic(false);
    f.setStrikeOut(false);
    f.setUnderline(underline);
    lbDeveloper->setFont(f);
}

void TfAbout::imgLogoMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    // Exactly Ctrl with the left button; Shift, Alt or another button held makes it a plain press.
    if (button == Qt::LeftButton && buttons == Qt::LeftButton && mods == Qt::ControlModifier)
        OpenWebPage(OutsidePage);
}

void TfAbout::bCloseClick()
{
    // With WA_DeleteOnClose, closing deletes the window, and the destructor then clears `fAbout`.
    close();
}
