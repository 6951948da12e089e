/*
 * Reads the built-in skins once from a resource table and measures colour contrast. A line "skin
 * RADIUS NAME" opens a new skin. A line of a section name and six hex colours is added to the last
 * skin opened. SkinContrast serves the style sheet code in choosing readable text colours.
 */
#include "app/SkinTable.h"

#include "app/TSkinManager.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace {

// The table is a resource of the program (resources/skins.txt), so it is always there and well
// formed; a line that does not read is skipped all the same.
QVector<TSkin> ReadSkins()
{
    TSkinManager::RegisterResources();
    QVector<TSkin> skins;
    QFile file(QStringLiteral(":/skins.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return skins;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // `l` is non-empty here, so f[0] exists. The name is everything from the third field on
        // and may contain spaces.
        if (f[0] == QLatin1String("skin") && f.size() >= 3) {
            skins.append(TSkin{l.section(QLatin1Char(' '), 2).trimmed(), f[1].toInt(), {}});
            continue;
        }
        // Section lines that come before any skin line are dropped.
        if (f.size() != 7 || skins.isEmpty())
            continue;
        QRgb c[6];
        bool ok = true;
        for (int k = 0; k < 6 && ok; ++k)
            c[k] = 0xff000000u | f[k + 1].toUInt(&ok, 16);
        if (ok)
            skins.last().Sections.append(TSkinSection{f[0], c[0], c[1], c[2], c[3], c[4], c[5]});
    }
    return skins;
}

double Luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        // sRGB channel values converted to linear light before weighting.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

} // namespace

const QVector<TSkin>& InternalSkins()
{
    static const QVector<TSkin> skins = ReadSkins();
    return skins;
}

double SkinContrast(QRgb a, QRgb b)
{
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb)
        std::swap(la, lb);
    // For example, white against black gives (1 + 0.05) / (0 + 0.05), which is 21. Equal colours
    // give 1.
    return (la + 0.05) / (lb + 0.05);
}
