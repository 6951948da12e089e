// The seven internal skins: names and order, complete section tables, legible text.
#include "app/SkinStyleSheet.h"
#include "app/SkinTable.h"

#include <QSet>
#include <gmock/gmock.h>

namespace {

const QStringList kSections{"FORM", "TITLEBAR", "PANEL", "CHECKBOX", "BUTTON", "SPEEDBUTTON",
    "SPEEDBUTTON_SMALL", "TRACKBAR", "EDIT", "COLHEADER", "GAUGE", "SCROLLBAR", "MENU", "ICOLINE", "HINT"};

std::string Describe(const TSkin& skin, const QString& what)
{
    return (skin.Name + QStringLiteral(": ") + what).toStdString();
}

TEST(SkinTable, SevenSkinsInStoredOrder)
{
    QStringList names;
    for (const TSkin& s : InternalSkins())
        names << s.Name;
    EXPECT_EQ(names, (QStringList{"TV-b (internal)", "Ubuntu (internal)", "WOT (internal)", "Android OS (internal)",
                         "iOS4 (internal)", "XPSilver (internal)", "Snow Leopard (internal)"}));
}

TEST(SkinTable, EverySkinHasEverySectionOnce)
{
    for (const TSkin& skin : InternalSkins()) {
        QStringList have;
        for (const TSkinSection& s : skin.Sections)
            have << s.Name;
        EXPECT_EQ(have, kSections) << skin.Name.toStdString();
        EXPECT_GE(skin.IndexOf(QStringLiteral("EDIT")), 0);
        EXPECT_EQ(skin.IndexOf(QStringLiteral("NO_SUCH")), -1);
    }
}

// Every text the skins draw reads at 4.5:1 or better against both ends of its background.
TEST(SkinTable, TextIsLegibleInEverySkin)
{
    const QStringList withText{"FORM", "TITLEBAR", "PANEL", "CHECKBOX", "BUTTON", "SPEEDBUTTON", "EDIT",
        "COLHEADER", "GAUGE", "MENU", "HINT"};
    const QStringList withHotText{"TITLEBAR", "BUTTON", "SPEEDBUTTON", "SPEEDBUTTON_SMALL", "EDIT", "MENU"};
    for (const TSkin& skin : InternalSkins()) {
        for (const QString& name : withText) {
            const TSkinSection& s = skin.Section(name);
            EXPECT_GE(SkinContrast(s.FontColor, s.Color), 4.5) << Describe(skin, name);
            EXPECT_GE(SkinContrast(s.FontColor, s.Color2), 4.5) << Describe(skin, name);
        }
        for (const QString& name : withHotText) {
            const TSkinSection& s = skin.Section(name);
            EXPECT_GE(SkinContrast(s.HotFontColor, s.HotColor), 4.5) << Describe(skin, name + " hot");
        }
        // The small fold buttons are flat: their glyphs sit on the player panel.
        const TSkinSection& panel = skin.Section(QStringLiteral("PANEL"));
        const QRgb glyph = skin.Section(QStringLiteral("SPEEDBUTTON_SMALL")).FontColor;
        EXPECT_GE(SkinContrast(glyph, panel.Color), 4.5) << Describe(skin, "fold glyph");
        EXPECT_GE(SkinContrast(glyph, panel.Color2), 4.5) << Describe(skin, "fold glyph");
        // The ticker takes the EDIT colour as its background and keeps silver text.
        EXPECT_GE(SkinContrast(skin.Section(QStringLiteral("EDIT")).FontColor,
                      skin.Section(QStringLiteral("EDIT")).Color), 4.5);
    }
}

// Each skin keeps its own character: the two dark ones are dark, the others light, and the
// coloured ones carry their hue in the player panel.
TEST(SkinTable, EachSkinHasItsOwnCharacter)
{
    struct Case {
        int skin;
        bool dark;
        int hueFrom, hueTo; // of PANEL's general colour; -1: grey
    };
    const Case cases[] = {
        {0, true, -1, -1},     // TV-b: dark TV panel
        {1, false, 15, 35},    // Ubuntu: warm orange
        {2, true, 40, 65},     // WOT: khaki
        {3, false, 70, 100},   // Android: green
        {4, false, 200, 230},  // iOS4: light blue-grey gloss
        {5, false, 230, 260},  // XPSilver: silver with a touch of lilac
        {6, false, 200, 225},  // Snow Leopard: grey-blue aluminium
    };
    QSet<QRgb> panels;
    for (const Case& c : cases) {
        const TSkin& skin = InternalSkins()[c.skin];
        const QColor form(skin.Section(QStringLiteral("FORM")).Color);
        EXPECT_EQ(form.lightness() < 100, c.dark) << skin.Name.toStdString();
        const QColor panel(skin.Section(QStringLiteral("PANEL")).Color2);
        if (c.hueFrom < 0) {
            EXPECT_LT(panel.hslSaturation(), 20) << skin.Name.toStdString();
        } else {
            EXPECT_GE(panel.hslHue(), c.hueFrom) << skin.Name.toStdString();
            EXPECT_LE(panel.hslHue(), c.hueTo) << skin.Name.toStdString();
        }
        panels.insert(skin.Section(QStringLiteral("PANEL")).Color2);
    }
    EXPECT_EQ(panels.size(), 7);
}

TEST(SkinTable, LegibleMovesOnlyAsFarAsNeeded)
{
    const QRgb dark = qRgb(30, 30, 30), light = qRgb(240, 240, 240);
    EXPECT_EQ(SkinLegible(qRgb(200, 200, 200), dark), qRgb(200, 200, 200));
    for (QRgb fg : {qRgb(45, 109, 163), qRgb(60, 60, 60), qRgb(255, 0, 0), qRgb(200, 200, 0)}) {
        EXPECT_GE(SkinContrast(SkinLegible(fg, dark), dark), 4.5);
        EXPECT_GE(SkinContrast(SkinLegible(fg, light), light), 4.5);
    }
}

} // namespace
