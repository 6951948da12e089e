#include "app/TSkinIconEngine.h"

#include "app/SkinStyleSheet.h"
#include "app/TSkinManager.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {
const QByteArray kTint = QByteArrayLiteral("#7f7f7f");
}

TSkinIconEngine::TSkinIconEngine(const QString& svgPath, TSkinManager* skins, const QString& section)
    : Skins(skins)
    , Section(section)
{
    TSkinManager::RegisterResources();
    QFile f(svgPath);
    if (f.open(QIODevice::ReadOnly))
        Svg = f.readAll();
}

QByteArray TSkinIconEngine::TintedSvg(QIcon::Mode mode, QIcon::State state) const
{
    if (!Skins)
        return Svg;
    const TSkinSection& s = Skins->Section(Section);
    QRgb color = state == QIcon::On ? s.HotFontColor : s.FontColor;
    if (mode == QIcon::Disabled)
        color = SkinMix(color, s.Color2, 0.55);
    QByteArray out = Svg;
    out.replace(kTint, QColor(color).name(QColor::HexRgb).toLatin1());
    return out;
}

void TSkinIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    QSvgRenderer r(TintedSvg(mode, state));
    if (!r.isValid())
        return;
    // Keep the picture's proportions, centred in `rect`.
    QSizeF size = r.defaultSize();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.x() + (rect.width() - size.width()) / 2,
        rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height());
    r.render(painter, target);
}

QPixmap TSkinIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap TSkinIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    QPixmap pm(size * scale);
    pm.fill(Qt::transparent);
    if (pm.isNull())
        return pm;
    {
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
    }
    pm.setDevicePixelRatio(scale);
    return pm;
}

QSize TSkinIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    return size;
}

QIconEngine* TSkinIconEngine::clone() const
{
    return new TSkinIconEngine(*this);
}

QString TSkinIconEngine::key() const
{
    return QStringLiteral("TSkinIconEngine");
}

bool TSkinIconEngine::isNull()
{
    return Svg.isEmpty();
}

QIcon SkinIcon(const QString& name, TSkinManager* skins, const QString& section)
{
    return QIcon(new TSkinIconEngine(QStringLiteral(":/img/%1.svg").arg(name), skins, section));
}
