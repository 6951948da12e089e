// The caption of every button reads at 4.5:1 or better against the button's face, in every
// skin and in each look a button takes (normal, under the mouse, pressed), measured on the
// pixels the real widgets draw.
#include "MainWindowUi.h"
#include "app/SkinTable.h"
#include "app/Startup.h"
#include "app/TSkinManager.h"
#include "app/TfMain.h"
#include "platform/ProgramFolder.h"
#include "windows/Dialogs.h"
#include "windows/TfAbout.h"
#include "windows/TfMailer.h"
#include "windows/TfVersionUpdater.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// How a caption reads: `ratio` is the contrast that the strongest tenth of its pixels reach
// against the face under them. Glyph edges are smoothed into the face, so the weakest pixels
// of any caption are faint; the strokes' cores carry the text colour.
struct Caption {
    int pixels = 0;
    double ratio = 1.0;
};

// Grabs `b` as it is and again with its caption blanked (one space keeps the layout of icon
// and text), and compares the caption's pixels with the face under them.
Caption Measure(QAbstractButton* b, QImage* drawnOut = nullptr)
{
    const QImage drawn = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString text = b->text();
    b->setText(QStringLiteral(" "));
    const QImage face = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    b->setText(text);
    if (drawnOut)
        *drawnOut = drawn;
    std::vector<double> ratios;
    for (int y = 0; y < drawn.height() && drawn.size() == face.size(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) != face.pixel(x, y))
                ratios.push_back(SkinContrast(drawn.pixel(x, y), face.pixel(x, y)));
    Caption c;
    c.pixels = int(ratios.size());
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        c.ratio = ratios[ratios.size() * 9 / 10];
    }
    return c;
}

enum class Look { Normal, Hover, Pressed };
const char* Name(Look look)
{
    return look == Look::Normal ? "normal" : look == Look::Hover ? "under the mouse" : "pressed";
}

// Puts `b` in `look` as the listener would: the pointer moves onto it or off it (the real
// enter and hover events), a press holds it down.
void Show(QAbstractButton* b, Look look)
{
    QTest::mouseMove(b->window(), QPoint(0, 0));
    if (look == Look::Hover)
        QTest::mouseMove(b, b->rect().center());
    b->setDown(look == Look::Pressed);
}

struct SkinButtons : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TfMain> main;

    void SetUp() override
    {
        SetUpFont();
        ProgramFolder::SetOverride(dir.path());
        Dialogs::SetSink([](Dialogs::Kind, const QString&, const QString&) {});
        main = std::make_unique<TfMain>(InstallSettings{});
        ASSERT_TRUE(WaitListsRead(main));
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override
    {
        delete fAbout;
        delete fMailer;
        delete fVersionUpdater;
        main.reset();
        ProgramFolder::SetOverride(QString());
        Dialogs::SetSink({});
    }
};

TEST_F(SkinButtons, CaptionsReadInEverySkinAndLook)
{
    Ui(main).pmiMainAbout->trigger();
    Ui(main).pmiMainContacts->trigger();
    TfVersionUpdater::ShowOffer(TUpgradeOffer{}, TSetupTrust{});
    ASSERT_TRUE(fAbout && fMailer && fVersionUpdater);
    const QList<QWidget*> windows{main.get(), fAbout, fMailer, fVersionUpdater};
    // Every button that shows a caption: the eight section buttons, the About window's, the
    // mail window's two and the update window's two.
    QList<QAbstractButton*> buttons;
    for (QWidget* window : windows)
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            auto* tool = qobject_cast<QToolButton*>(b);
            if (!b->text().trimmed().isEmpty() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                buttons << b;
        }
    ASSERT_EQ(buttons.size(), 8 + 1 + 2 + 2);

    ASSERT_EQ(Ui(main).pmiSkins.size(), 7);
    for (QAction* entry : Ui(main).pmiSkins) {
        entry->trigger();
        const std::string skin = main->Skins()->SkinName().toStdString();
        for (QAbstractButton* b : buttons) {
            // The window in front alone, so that the pointer reaches it.
            for (QWidget* w : windows)
                w->setVisible(w == b->window());
            QImage normal;
            for (Look look : {Look::Normal, Look::Hover, Look::Pressed}) {
                Show(b, look);
                QImage drawn;
                const Caption c = Measure(b, &drawn);
                const std::string what = skin + ", " + b->window()->objectName().toStdString() + "."
                    + b->objectName().toStdString() + ", " + Name(look);
                ASSERT_GT(c.pixels, 50) << what << ": no caption drawn";
                EXPECT_GE(c.ratio, 4.5) << what;
                if (look == Look::Normal)
                    normal = drawn;
                else
                    EXPECT_NE(drawn, normal) << what << ": the look did not show";
            }
            Show(b, Look::Normal);
        }
    }
}

} // namespace
