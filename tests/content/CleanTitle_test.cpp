// Titles from outside made safe to show: control characters, bidirectional overrides, length.
#include "content/CleanTitle.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase
{
    QString raw;
    QString clean;
};

TEST(CleanTitle, Table)
{
    const TitleCase cases[] = {
        {QStringLiteral("Artist - Song"), QStringLiteral("Artist - Song")},
        {QStringLiteral("Мумий Тролль — Владивосток 2000"), QStringLiteral("Мумий Тролль — Владивосток 2000")},
        {QStringLiteral(""), QStringLiteral("")},
        // Line breaks and tabs become one space; the ends are trimmed.
        {QStringLiteral("  Line one\r\nline two\tend  "), QStringLiteral("Line one line two end")},
        {QStringLiteral("a\u2028b"), QStringLiteral("a b")},
        // Other control characters go: C0, DEL, C1.
        {QStringLiteral("be\x01ll\x07 \x1b[31mred\x7f"), QStringLiteral("bell [31mred")},
        {QStringLiteral("c1\u0085x\u009bq"), QStringLiteral("c1 xq")},
        {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("nul")},
        // Embeddings, overrides and isolates are taken out; the marks LRM/RLM stay.
        {QStringLiteral("evil\u202Egnp.exe"), QStringLiteral("evilgnp.exe")},
        {QStringLiteral("\u2066a\u2067b\u2068c\u2069\u202A\u202B\u202C\u202D"), QStringLiteral("abc")},
        {QStringLiteral("שלום\u200F!"), QStringLiteral("שלום\u200F!")},
        // A lone surrogate half goes; a whole pair (an emoji) stays.
        {QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("\U0001F3B5 music"), QStringLiteral("\U0001F3B5 music")},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(CleanTitle(c.raw), c.clean) << c.raw.toStdString();
}

TEST(CleanTitle, LongTitlesAreCutAt200CharactersWithEllipsis)
{
    const QString ell = QString::fromUtf8("…");
    EXPECT_EQ(CleanTitle(QString(200, u'x')), QString(200, u'x'));
    EXPECT_EQ(CleanTitle(QString(201, u'x')), QString(199, u'x') + ell);
    EXPECT_EQ(CleanTitle(QString(5'000'000, u'я')).size(), 200);
    // Characters, not UTF-16 units: 150 emoji are 300 units and stay whole.
    QString emoji;
    for (int i = 0; i < 150; ++i)
        emoji += QStringLiteral("\U0001F3B5");
    EXPECT_EQ(CleanTitle(emoji), emoji);
    // The cut never splits a pair and drops a space before the ellipsis.
    QString pairs;
    for (int i = 0; i < 250; ++i)
        pairs += QStringLiteral("\U0001F3B5");
    const QString cut = CleanTitle(pairs);
    EXPECT_EQ(cut.toUcs4().size(), 200);
    EXPECT_TRUE(cut.endsWith(ell));
    EXPECT_TRUE(cut.at(cut.size() - 2).isLowSurrogate());
    EXPECT_EQ(CleanTitle(QString(198, u'x') + QStringLiteral("  yyyy")), QString(198, u'x') + ell);
    // Removed characters do not count.
    EXPECT_EQ(CleanTitle(QString(300, QChar(0x202E)) + QStringLiteral("ok")), QStringLiteral("ok"));
    EXPECT_EQ(CleanTitle(QStringLiteral("abcdef"), 4), QStringLiteral("abc") + ell);
}

}  // namespace
