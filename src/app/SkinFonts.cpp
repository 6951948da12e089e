/*
 * Registers Wine's Tahoma files when they exist and sets the application font to 11 px. Tahoma
 * counts as present when the font database already lists it or when either file registers.
 */
#include "app/SkinFonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace {
const char* const kWineFonts = "/usr/share/wine/fonts";
}

QString ApplyProgramFont()
{
    bool tahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
        const QString path = QStringLiteral("%1/%2").arg(QLatin1String(kWineFonts), QLatin1String(file));
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
            tahoma = true;
    }
    QFont font(tahoma ? QStringLiteral("Tahoma") : QStringLiteral("DejaVu Sans"));
    // The family list lets DejaVu Sans supply glyphs Tahoma lacks, whichever family was named
    // first.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QApplication::setFont(font);
    return tahoma ? QStringLiteral("Tahoma") : QStringLiteral("DejaVu Sans");
}
