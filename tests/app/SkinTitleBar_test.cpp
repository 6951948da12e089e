// The custom title bar and the skin-tinted pictures it and the buttons show.
#include "app/SkinTable.h"
#include "app/TSkinIconEngine.h"
#include "app/TSkinManager.h"
#include "app/TTitleBar.h"
#include "support/TestEnv.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

namespace {

// The colour that most opaque pixels of `icon` have, drawn at 32 x 32.
QRgb MainColour(const QIcon& icon, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off)
{
    // Converting to ARGB32 lets qAlpha and the colour comparison read every pixel the same way,
    // whatever format the pixmap was drawn in.
    const QImage img = icon.pixmap(QSize(32, 32), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255)
                ++counts[img.pixel(x, y) | 0xff000000u];
    // With no fully opaque pixel the result stays 0. Only a strictly larger count replaces the
    // best colour, so on a tie the colour the hash yields first wins.
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// Indexes 0 to 3 are the only items: 4 and -1 give null. Item 0 is a text-less 175 x 23 box, item
// 1 stays hidden after the window is shown, and items 2 and 3 are 22 pixels tall.
TEST(SkinTitleBar, ItemsAsTheWindowWantsThem)
{
    QWidget window;
    // The bar is a child of the window, so the window's destructor frees it.
    auto* bar = new TTitleBar(&window);
    window.resize(341, TTitleBar::kHeight);
    bar->resize(341, TTitleBar::kHeight);
    window.show();
    // An ASSERT rather than an EXPECT, so the test stops before the lines below dereference a null
    // Item(0).
    ASSERT_NE(bar->Item(0), nullptr);
    EXPECT_EQ(bar->Item(4), nullptr);
    EXPECT_EQ(bar->Item(-1), nullptr);
    EXPECT_EQ(bar->Item(0)->size(), QSize(175, 23));
    EXPECT_FALSE(bar->Item(1)->isVisible());
    EXPECT_EQ(bar->Item(1)->toolTip(), QStringLiteral("Настройки"));
    EXPECT_EQ(bar->Item(2)->toolTip(), QStringLiteral("Включить радио"));
    EXPECT_EQ(bar->Item(3)->toolTip(), QStringLiteral("Обновить плейлист"));
    EXPECT_EQ(bar->Item(2)->height(), 22);
    EXPECT_EQ(bar->Item(3)->height(), 22);
    EXPECT_TRUE(bar->Item(0)->text().isEmpty());
    // Item 0 at the left edge, the right items after it, close button last.
    EXPECT_LT(bar->Item(0)->x(), bar->Item(3)->x());
    // Items 3 and 2 are laid out in falling index order from left to right, with the close button
    // after both.
    EXPECT_LT(bar->Item(3)->x(), bar->Item(2)->x());
    EXPECT_LT(bar->Item(2)->x(), bar->CloseButton()->x());
}

TEST(SkinTitleBar, ClicksReachTheWindowAndImagesFollowTheirIndex)
{
    QWidget window;
    auto* bar = new TTitleBar(&window);
    window.show();
    QVector<QIcon> images;
    for (const char* n : {"radio-off", "radio-on", "refresh"})
        images << QIcon(QStringLiteral(":/img/%1.svg").arg(QLatin1String(n)));
    // SetItemImage indexes into this three-picture list. Index 7 lies past its end, so the item
    // reports -1 and shows a null icon rather than keeping picture 1.
    bar->SetImages(images);
    bar->SetItemImage(2, 1);
    EXPECT_EQ(bar->ItemImage(2), 1);
    // Equal cache keys show that the item's icon is the QIcon passed in as images[1].
    EXPECT_EQ(bar->Item(2)->icon().cacheKey(), images[1].cacheKey());
    bar->SetItemImage(2, 7);
    EXPECT_EQ(bar->ItemImage(2), -1);
    EXPECT_TRUE(bar->Item(2)->icon().isNull());

    // Each ItemClicked emission is recorded with its arguments, so spy[i][0] is the index of the
    // i-th item clicked.
    QSignalSpy spy(bar, &TTitleBar::ItemClicked);
    QTest::mouseClick(bar->Item(3), Qt::LeftButton);
    QTest::mouseClick(bar->Item(2), Qt::LeftButton);
    // ASSERT so that spy[1] is only read when two emissions exist.
    ASSERT_EQ(spy.count(), 2) << "item 3 then item 2";
    EXPECT_EQ(spy[0][0].toInt(), 3);
    EXPECT_EQ(spy[1][0].toInt(), 2);

    // A click alone never toggles an item's down state; the window's code sets it.
    bar->Item(2)->setCheckable(true);
    // A checkable button would normally flip its checked state on a click. Here it stays
    // unchecked, and below it stays checked, as code set it.
    QTest::mouseClick(bar->Item(2), Qt::LeftButton);
    EXPECT_FALSE(bar->Item(2)->isChecked());
    bar->Item(2)->setChecked(true);
    QTest::mouseClick(bar->Item(2), Qt::LeftButton);
    EXPECT_TRUE(bar->Item(2)->isChecked());

    // SetItemNormal clears a pressed look that was set directly with setDown.
    bar->Item(0)->setDown(true);
    bar->SetItemNormal(0);
    EXPECT_FALSE(bar->Item(0)->isDown());
}

TEST(SkinTitleBar, MinimiseAndCloseActOnTheWindow)
{
    QWidget window;
    auto* bar = new TTitleBar(&window);
    window.show();
    QTest::mouseClick(bar->MinimizeButton(), Qt::LeftButton);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    // Restoring the window first means that isVisible turning false comes from the close click,
    // not from the minimised state.
    window.showNormal();
    QTest::mouseClick(bar->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

// Tinted pictures take the text colour of their section in whatever skin is current, the
// checked state the hot text colour; coloured parts stay as drawn.
TEST(SkinTitleBar, PicturesFollowTheSkin)
{
    TSkinManager sm(nullptr, false);
    // Both icons use the same picture and differ only in which section's colours tint them.
    const QIcon play = SkinIcon(QStringLiteral("stop"), &sm, QStringLiteral("BUTTON"));
    const QIcon loop = SkinIcon(QStringLiteral("stop"), &sm, QStringLiteral("SPEEDBUTTON"));
    for (const TSkin& skin : InternalSkins()) {
        // If a name were refused, the previous skin would stay current and the colour checks would
        // compare against the wrong skin.
        ASSERT_TRUE(sm.SetSkinName(skin.Name));
        EXPECT_EQ(MainColour(play), skin.Section("BUTTON").FontColor) << skin.Name.toStdString();
        // The On state is tinted with the section's hot text colour, not its plain one.
        EXPECT_EQ(MainColour(loop, QIcon::Normal, QIcon::On), skin.Section("SPEEDBUTTON").HotFontColor);
    }
    const QIcon melody = SkinIcon(QStringLiteral("melody"), &sm, QStringLiteral("EDIT"));
    // This picture's colour is expected unchanged under the EDIT section, so its coloured parts
    // are not tinted.
    EXPECT_EQ(MainColour(melody), qRgb(0xf5, 0xb0, 0x2e));
    // An unknown picture name gives a null icon rather than an empty tinted one.
    EXPECT_TRUE(SkinIcon(QStringLiteral("no-such-picture"), &sm, QStringLiteral("EDIT")).isNull());
}

// A picture drawn ahead on a worker is the one the paint shows, and a skin change after it still
// shows the new skin's colour.
TEST(SkinTitleBar, PictureDrawnAheadIsThePaintsAndStillFollowsTheSkin)
{
    TSkinManager sm(nullptr, false);
    const QList<TSkin>& skins = InternalSkins();
    ASSERT_GE(skins.size(), 2);
    ASSERT_TRUE(sm.SetSkinName(skins[0].Name));
    // The drawing is requested for the same name, manager, section and 32 x 32 size that
    // MainColour later asks for. SkinIconIsDrawn is then polled for up to 5000 ms.
    RenderSkinIconAhead(QStringLiteral("next"), &sm, QStringLiteral("BUTTON"), QSize(32, 32));
    ASSERT_TRUE(TestEnv::WaitFor(
        [&] { return SkinIconIsDrawn(QStringLiteral("next"), &sm, QStringLiteral("BUTTON"), QSize(32, 32)); }, 5000));
    const QIcon next = SkinIcon(QStringLiteral("next"), &sm, QStringLiteral("BUTTON"));
    EXPECT_EQ(MainColour(next), skins[0].Section("BUTTON").FontColor);
    // The QIcon made before the change is not rebuilt, so the drawn-ahead picture must still take
    // its colour from the now current skin.
    ASSERT_TRUE(sm.SetSkinName(skins[1].Name));
    EXPECT_EQ(MainColour(next), skins[1].Section("BUTTON").FontColor);
}

// Every picture of the program is in the resources and draws at small and large sizes.
TEST(SkinTitleBar, EveryPictureDraws)
{
    // These are the resource names under :/img, each loaded as an SVG below.
    const char* names[] = {"logo", "play", "pause", "stop", "previous", "next", "playlist-hide", "playlist-show",
        "ads-hide", "ads-show", "loop", "random", "radio-off", "radio-on", "refresh", "melody", "info", "orvanta",
        "tray", "emblem", "banner", "minimize", "close", "section-news", "section-releases", "section-artists",
        "section-video", "section-events", "section-shop", "section-forum", "section-label"};
    for (const char* n : names) {
        const QIcon icon(QStringLiteral(":/img/%1.svg").arg(QLatin1String(n)));
        for (int size : {16, 200}) {
            const QImage img = icon.pixmap(QSize(size, size)).toImage();
            ASSERT_FALSE(img.isNull()) << n;
            int drawn = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    drawn += qAlpha(img.pixel(x, y)) > 0;
            // More than a fiftieth of the pixels must be non-transparent. At 16 px that is more
            // than 256/50 = 5 pixels; at 200 px, more than 800 of 40000.
            EXPECT_GT(drawn, img.width() * img.height() / 50) << n << " at " << size;
        }
    }
}

} // namespace
