// The skin manager on real widgets: switching skins, section look-ups, and the style sheet
// reaching labels, lists and buttons of any window.
#include "app/SkinTable.h"
#include "app/TSkinManager.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <gmock/gmock.h>

namespace {

QStringList gWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gWarnings << text;
}

TEST(SkinManager, StartsWithTvbAndIgnoresUnknownNames)
{
    TSkinManager sm(nullptr, false);
    EXPECT_EQ(sm.SkinName(), QStringLiteral("TV-b (internal)"));
    EXPECT_FALSE(sm.SetSkinName(QStringLiteral("TV-b")));
    EXPECT_FALSE(sm.SetSkinName(QString()));
    EXPECT_EQ(sm.SkinName(), QStringLiteral("TV-b (internal)"));
    EXPECT_TRUE(sm.SetSkinName(QStringLiteral("WOT (internal)")));
    EXPECT_EQ(sm.SkinName(), QStringLiteral("WOT (internal)"));
}

TEST(SkinManager, SectionColourFollowsTheCurrentSkin)
{
    TSkinManager sm(nullptr, false);
    for (const TSkin& skin : InternalSkins()) {
        ASSERT_TRUE(sm.SetSkinName(skin.Name));
        const int i = sm.GetSkinIndex(QStringLiteral("EDIT"));
        ASSERT_GE(i, 0);
        EXPECT_EQ(sm.SectionColor(i), QColor(skin.Section(QStringLiteral("EDIT")).Color)) << skin.Name.toStdString();
    }
    EXPECT_EQ(sm.GetSkinIndex(QStringLiteral("NO_SUCH")), -1);
    EXPECT_FALSE(sm.SectionColor(-1).isValid());
    EXPECT_FALSE(sm.SectionColor(1000).isValid());
}

TEST(SkinManager, RepaintFormsTellsListeners)
{
    TSkinManager sm(nullptr, false);
    QSignalSpy spy(&sm, &TSkinManager::SkinChanged);
    sm.RepaintForms(true);
    EXPECT_EQ(spy.count(), 1);
}

// A window that marks its panel and one that marks nothing both take every skin: labels get
// the text colour of their panel, lists the EDIT colours, push buttons the BUTTON text; the
// style sheet parses without a warning.
TEST(SkinManager, EveryWindowTakesEverySkin)
{
    QWidget marked;
    marked.setProperty("skinSection", "FORM");
    auto* panel = new QFrame(&marked);
    panel->setProperty("skinSection", "PANEL");
    auto* label = new QLabel(QStringLiteral("Ёлка & ель"), panel);
    auto* list = new QTreeView(&marked);
    QWidget plain; // a secondary window that knows nothing of skins
    auto* plainLabel = new QLabel(QStringLiteral("От кого:"), &plain);
    auto* button = new QPushButton(QStringLiteral("Отправить"), &plain);

    gWarnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(CollectWarnings);
    TSkinManager sm;
    for (const TSkin& skin : InternalSkins()) {
        ASSERT_TRUE(sm.SetSkinName(skin.Name));
        for (QWidget* w : {&marked, &plain, static_cast<QWidget*>(label), static_cast<QWidget*>(list),
                 static_cast<QWidget*>(plainLabel), static_cast<QWidget*>(button)})
            w->ensurePolished();
        const std::string name = skin.Name.toStdString();
        EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), skin.Section("PANEL").FontColor) << name;
        EXPECT_EQ(list->palette().color(QPalette::Base).rgb(), skin.Section("EDIT").Color) << name;
        EXPECT_EQ(list->palette().color(QPalette::Text).rgb(), skin.Section("EDIT").FontColor) << name;
        EXPECT_EQ(plainLabel->palette().color(QPalette::WindowText).rgb(), skin.Section("FORM").FontColor) << name;
        EXPECT_EQ(plain.palette().color(QPalette::Window).rgb(), skin.Section("FORM").Color) << name;
        EXPECT_EQ(button->palette().color(QPalette::ButtonText).rgb(), skin.Section("BUTTON").FontColor) << name;
        // Render once, so the whole sheet is parsed and drawn.
        (void)marked.grab();
        (void)plain.grab();
    }
    qInstallMessageHandler(old);
    EXPECT_THAT(gWarnings, testing::IsEmpty());
    qApp->setStyleSheet(QString());
}

} // namespace
