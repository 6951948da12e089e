/*
 * Tests the About window opened by TfAbout::ShowAbout: title, fixed size, version taken from the
 * project's CMakeLists.txt, the middle-elided site link, the Ctrl+left-click emblem, and the rule
 * that only one window exists at a time. The fixture replaces the global OpenInBrowser hook with
 * one that records each URL as a string in Opened, and restores it in TearDown. fAbout points at
 * the open window and must become null once it is deleted, so each test flushes DeferredDelete
 * events after closing a window.
 */
#include "windows/Browser.h"
#include "windows/TfAbout.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Neither address is ever fetched: the fixture's hook only records it.
const QString kSite = QStringLiteral("http://127.0.0.1:9/label");
const QString kOutside = QStringLiteral("https://127.0.0.1:9/outside");

// Reads the digits and dots after VERSION on the project() line of CMakeLists.txt. It returns
// empty if the file cannot be read or the line does not match.
QString ProjectVersion()
{
    QFile f(TestEnv::SourceDir() + "/CMakeLists.txt");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QRegularExpression(R"(project\s*\(\s*Orvanta\s+VERSION\s+([0-9.]+))")
        .match(QString::fromUtf8(f.readAll()))
        .captured(1);
}

class TfAboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Desktop = OpenInBrowser;
        OpenInBrowser = [this](const QUrl& url) { Opened << url.toString(); };
    }

    void TearDown() override
    {
        // Closes any window a test left open and flushes deferred deletes, so fAbout is null
        // before the next test; the hook is restored last.
        if (fAbout)
            fAbout->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OpenInBrowser = Desktop;
    }

    // outside is the address the emblem opens, while the site and its display text stay fixed.
    TfAbout* Open(const QString& outside = kOutside)
    {
        TfAbout* w = TfAbout::ShowAbout(kSite, QStringLiteral("label.test"), outside);
        EXPECT_TRUE(w);
        return w;
    }

    template <typename T>
    T* Child(const char* name) { return fAbout->findChild<T*>(QLatin1String(name)); }

    QStringList Opened;
    std::function<void(const QUrl&)> Desktop;
};

TEST_F(TfAboutTest, IsAFixedTopLevelWindowShowingTheProgramsVersion)
{
    TfAbout* w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "О программе ORVANTA");
    EXPECT_EQ(w->size(), QSize(263, 345));
    EXPECT_EQ(w->parentWidget(), nullptr) << "a window of its own, with its own taskbar entry";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QString version = ProjectVersion();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(Child<QLabel>("lbVersion")->text(), "Версия " + version);
    EXPECT_EQ(Child<QPushButton>("bClose")->text(), "Закрыть");
    EXPECT_EQ(Child<QLabel>("lbDeveloper")->text(), "label.test");
}

// A short address is shown whole and centred; a long one is cut in the middle, both ends kept,
// fits the link, and shows whole in the tooltip.
TEST_F(TfAboutTest, TheSiteLineIsElidedInTheMiddleWhenLong)
{
    struct Case { QString text; bool fits; };
    const Case cases[] = {
        {"label.test", true},
        {"127.0.0.1:8780 (demo site of the label, long)", false},
    };
    for (const Case& c : cases) {
        TfAbout* w = TfAbout::ShowAbout(kSite, c.text, kOutside);
        ASSERT_TRUE(w);
        QLabel* link = Child<QLabel>("lbDeveloper");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // The link's geometry is the same whatever the text length; only the text is elided.
        EXPECT_EQ(link->geometry(), QRect(80, 214, 103, 13));
        EXPECT_EQ(link->alignment(), Qt::AlignCenter);
        const QString shown = link->text();
        // In both cases the shown text must fit the label's contents width when measured in the
        // label's own font.
        EXPECT_LE(link->fontMetrics().horizontalAdvance(shown), link->contentsRect().width()) << shown.toStdString();
        if (c.fits) {
            EXPECT_EQ(shown, c.text);
            EXPECT_TRUE(link->toolTip().isEmpty());
        } else {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith("127.0")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith("long)")) << shown.toStdString();
            EXPECT_EQ(link->toolTip(), c.text);
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TfAboutTest, TheLinkIsUnderlinedOnlyUnderThePointerAndOpensTheSite)
{
    Open();
    QLabel* link = Child<QLabel>("lbDeveloper");
    ASSERT_TRUE(link);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->font().underline());
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->font().underline());
    EXPECT_FALSE(link->font().bold() || link->font().italic() || link->font().strikeOut());
    // A click on the link opens kSite exactly once.
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(Opened, QStringList { kSite });
}

TEST_F(TfAboutTest, OnlyCtrlWithTheLeftButtonOnTheEmblemOpensTheOutsidePage)
{
    Open();
    QLabel* logo = Child<QLabel>("imgLogo");
    ASSERT_TRUE(logo);
    const struct {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Mods;
        bool Opens;
    } cases[] = {
        { Qt::LeftButton, Qt::NoModifier, false },
        { Qt::LeftButton, Qt::ControlModifier, true },
        { Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, false },
        { Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, false },
        { Qt::RightButton, Qt::ControlModifier, false },
        { Qt::MiddleButton, Qt::ControlModifier, false },
    };
    for (const auto& c : cases) {
        Opened.clear();
        // A press and a release are sent at the same point. Only Ctrl alone with the left button
        // opens the page; an extra modifier or another button opens nothing.
        QTest::mousePress(logo, c.Button, c.Mods, QPoint(100, 100));
        QTest::mouseRelease(logo, c.Button, c.Mods, QPoint(100, 100));
        EXPECT_EQ(Opened, c.Opens ? QStringList { kOutside } : QStringList())
            << int(c.Button) << " " << int(c.Mods);
    }
}

TEST_F(TfAboutTest, OpensOnlyWebAddresses)
{
    for (const char* page : { "file:///etc/passwd", "javascript:alert(1)", "", "ftp://127.0.0.1/x",
                              "/home/user/run.sh" }) {
        TfAbout* w = Open(QString::fromLatin1(page));
        ASSERT_TRUE(w);
        // Even with the Ctrl+left gesture, none of these addresses may reach the hook.
        QTest::mousePress(Child<QLabel>("imgLogo"), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
        EXPECT_TRUE(Opened.isEmpty()) << page;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TfAboutTest, OneWindowAtATimeAndANewOneAfterClosing)
{
    TfAbout* first = Open();
    ASSERT_TRUE(first);
    // A second ShowAbout while one window is open returns nullptr and leaves fAbout on the first
    // window.
    EXPECT_EQ(TfAbout::ShowAbout(kSite, "x", kOutside), nullptr);
    EXPECT_EQ(fAbout, first);
    int windows = 0;
    // Counting TfAbout top-level widgets confirms that the refused call created no second window.
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += qobject_cast<TfAbout*>(top) != nullptr;
    EXPECT_EQ(windows, 1);

    QTest::mouseClick(fAbout->findChild<QPushButton*>("bClose"), Qt::LeftButton);
    // Closing by the button must clear fAbout once the deferred delete runs; after that a new
    // window opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fAbout, nullptr);
    EXPECT_NE(Open(), nullptr);
}
}
