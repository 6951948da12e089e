/*
 * Finds a named picture in the resources, SVG before PNG, or draws a 16×16 grey frame with the
 * name's first letter. Each result, the placeholder included, is cached for the life of the
 * process, so a name is looked up only once.
 */
#include "Artwork.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {
QIcon Placeholder(const QString& name)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(200, 200, 200));
    p.drawRect(2, 2, 11, 11);
    p.drawText(pm.rect(), Qt::AlignCenter, name.left(1));
    return QIcon(pm);
}
}

QIcon Artwork::Image(const QString& name)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QIcon icon;
    for (const char* ext : { ".svg", ".png" }) {
        const QString path = QStringLiteral(":/img/") + name + QLatin1String(ext);
        if (QFile::exists(path)) {
            icon = QIcon(path);
            break;
        }
    }
    if (icon.isNull())
        icon = Placeholder(name);
    cache.insert(name, icon);
    return icon;
}

QIcon Artwork::Playlist(int index)
{
    // Any index other than 0 gives the info picture.
    return Image(index == 0 ? QStringLiteral("melody") : QStringLiteral("info"));
}
