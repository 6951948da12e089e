// The program's font: Tahoma from fonts-wine, 11 px, with every Russian letter.
#include "app/SkinFonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <gmock/gmock.h>

namespace {

TEST(SkinFonts, TahomaIsRegisteredAndCarriesCyrillic)
{
    const QFont before = QApplication::font();
    ASSERT_EQ(ApplyProgramFont(), QStringLiteral("Tahoma"));
    const QFont f = QApplication::font();
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(f.pixelSize(), 11);
    const QFontMetrics fm(f);
    for (QChar c : QStringLiteral("ЁёЙйЖжЩщЪъЭэЮюЯя"))
        EXPECT_TRUE(fm.inFont(c)) << int(c.unicode());
    // A list row of 15 px holds the letter with its dots.
    EXPECT_LE(fm.height(), 15);
    QApplication::setFont(before);
}

} // namespace
