/*
 * These tests drive a scrolling one-line ticker. New item text starts at an offset equal to the
 * widget width, and SetActive runs a timer that moves the text one pixel per step, starting again
 * from the right once the text has left. Markup is flattened to one line, pictures and scripts are
 * dropped, and overlong text is cut. A click opens only web links through QDesktopServices. Each
 * step repaints only the incoming column, and the ticker holds still while hidden but stays
 * switched on.
 */
#include "app/TRealTimeMarquee.h"
#include "app/Startup.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {
// Catches what the ticker asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object as the handler for five schemes, so that any URL the ticker opens
    // lands in Open instead of reaching the desktop.
    UrlCatcher()
    {
        for (const char* s : { "http", "https", "file", "javascript", "ftp" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "Open");
    }
    // Unregisters the schemes so that a destroyed catcher is never left as a handler for the next
    // loop pass.
    ~UrlCatcher() override
    {
        for (const char* s : { "http", "https", "file", "javascript", "ftp" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

struct Ticker {
    TRealTimeMarquee w;
    Ticker()
    {
        w.resize(337, 23);
        w.show();
    }
    // A point on the first link, with the text shown from the left edge.
    QPoint LinkPoint()
    {
        // The offset is reset to 0 so that the scan from the left edge meets the link where it is
        // drawn. Stepping one pixel past the first anchor pixel lands inside the link; (-1, -1)
        // means no link was found.
        w.SetOffset(0);
        for (int x = 0; x < w.width(); ++x)
            if (!w.AnchorAt(QPoint(x, w.height() / 2)).isEmpty())
                return QPoint(x + 1, w.height() / 2);
        return QPoint(-1, -1);
    }
    int CountRed()
    {
        // Counts strongly red pixels: red above 180 with green and blue below 80.
        const QImage img = w.grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    }
};
}

TEST(TRealTimeMarquee, MovesOnePixelEveryTwentyMillisecondsOnlyWhileActive)
{
    Ticker t;
    t.w.SetItemText(QStringLiteral("Новый альбом уже в продаже"));
    // Offset equal to the width puts the text just past the right edge.
    EXPECT_EQ(t.w.Offset(), t.w.width());  // enters from the right edge
    t.w.SetActive(true);
    QElapsedTimer clock;
    clock.start();
    // Never faster than 1 px per 20 ms; a busy machine may be slower.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return t.w.width() - t.w.Offset() >= 10; }, 5000));
    // The distance moved is bounded by elapsed / 20 + 1. For example, after 200 ms at most 11
    // pixels may have passed.
    EXPECT_LE(t.w.width() - t.w.Offset(), int(clock.elapsed() / 20) + 1);
    t.w.SetActive(false);
    const int stopped = t.w.Offset();
    // Six steps' worth of time with no change shows that the timer stopped.
    QTest::qWait(120);
    EXPECT_EQ(t.w.Offset(), stopped);
}

TEST(TRealTimeMarquee, StartsAgainFromTheRightOnceTheTextHasLeft)
{
    Ticker t;
    t.w.resize(10, 23);
    t.w.SetItemText(QStringLiteral("."));
    // On a 10-pixel widget, this offset leaves one pixel of text showing, so the next steps push
    // it out and the offset returns to the width, 10.
    t.w.SetOffset(-t.w.TextWidth() + 1);
    t.w.SetActive(true);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return t.w.Offset() == t.w.width(); }, 1000));
}

TEST(TRealTimeMarquee, RendersSimpleMarkupOnOneLine)
{
    Ticker t;
    t.w.SetItemText(QStringLiteral("<b>Жирный</b> <i>курсив</i> <font color=\"#ff0000\">КРАСНЫЙ ЦВЕТ</font>"
                                   "<p>второй</p>третий<br>четвёртый"));
    // Bold, italic and font tags keep their text, while paragraph and line breaks become single
    // spaces.
    EXPECT_EQ(t.w.ShownText(), QStringLiteral("Жирный курсив КРАСНЫЙ ЦВЕТ второй третий четвёртый"));
    t.w.SetOffset(0);
    // The font colour survives flattening: more than 10 red pixels are drawn.
    EXPECT_GT(t.CountRed(), 10);
}

TEST(TRealTimeMarquee, ClickOpensOnlyWebLinks)
{
    struct Case {
        const char* href;
        bool opened;
    };
    // Only http and https are opened; file, javascript and a relative link are not.
    for (const Case c : { Case { "http://127.0.0.1/news", true }, Case { "https://127.0.0.1/a?b=1", true },
                          Case { "file:///etc/passwd", false }, Case { "javascript:alert(1)", false },
                          Case { "relative/page", false } }) {
        // A fresh catcher and ticker for each case keep counts and handlers from carrying over.
        UrlCatcher catcher;
        Ticker t;
        t.w.SetItemText(QStringLiteral("Смотрите <a href=\"%1\">здесь</a>").arg(QLatin1String(c.href)));
        const QPoint p = t.LinkPoint();
        ASSERT_GE(p.x(), 0) << c.href;
        QTest::mouseClick(&t.w, Qt::LeftButton, {}, p);
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0) << c.href;
        // Guarded so that opened[0] is read only when something was opened.
        if (c.opened && !catcher.opened.isEmpty()) {
            EXPECT_EQ(catcher.opened[0], QUrl(QLatin1String(c.href)));
        }
    }
}

TEST(TRealTimeMarquee, NeverShowsPicturesOrScripts)
{
    // A real red PNG on disk means that any picture actually loaded would show red pixels, so a
    // count of zero shows that none was drawn.
    QTemporaryDir dir;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString png = dir.filePath("red.png");
    ASSERT_TRUE(red.save(png));
    Ticker t;
    t.w.SetItemText(QStringLiteral("a<img src=\"%1\" width=40 height=20>b<img src=\"http://127.0.0.1:1/x.png\">"
                                   "<script>alert('x')</script><span style=\"background-image: url(%1)\">c</span>")
                        .arg(png));
    t.w.SetOffset(0);
    // QTextDocument marks inline images with the object replacement character, so its absence
    // shows that no image was laid out.
    EXPECT_FALSE(t.w.ShownText().contains(QChar::ObjectReplacementCharacter));
    EXPECT_FALSE(t.w.ShownText().contains(QStringLiteral("alert")));
    EXPECT_EQ(t.CountRed(), 0);
}

TEST(TRealTimeMarquee, HugeLineIsCutAndStaysQuick)
{
    Ticker t;
    // Over a million characters inside one bold tag.
    const QString huge = QStringLiteral("<b>") + QString(1 << 20, QLatin1Char('x')) + QStringLiteral("</b>");
    QElapsedTimer clock;
    clock.start();
    t.w.SetItemText(huge);
    // The offset is set into the text and grab forces a paint, so the time measured covers laying
    // out and drawing.
    t.w.SetOffset(-1000);
    t.w.grab();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_LE(t.w.ShownText().size(), TRealTimeMarquee::MaxShownLength);
    // The shown text is capped at MaxShownLength while ItemText still returns the full input.
    EXPECT_EQ(t.w.ItemText(), huge);  // the text as given is kept for the empty-text rule
}

namespace {
// Paint events of a widget and the rectangles they cover.
struct PaintLog : QObject {
    QList<QRect> rects;
    // Installs itself on the widget and keeps the rectangle of every paint event, letting each
    // event through.
    explicit PaintLog(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent*>(e)->rect();
        return false;
    }
};

// The ticker on a frame of its own, as in the ad block.
struct FramedTicker {
    QWidget window;
    QFrame* frame = new QFrame(&window);
    TRealTimeMarquee* w = new TRealTimeMarquee(frame);
    FramedTicker()
    {
        // The frame is 339 x 25 and the ticker sits inside it at (1, 1), at 337 x 23, leaving a
        // one-pixel frame edge on every side.
        frame->setGeometry(0, 0, 339, 25);
        frame->setFrameShape(QFrame::StyledPanel);
        w->setGeometry(1, 1, 337, 23);
        window.resize(339, 60);
        window.show();
    }
};
}

TEST(TRealTimeMarquee, StepRepaintsOnlyTheIncomingColumnOfItsOwnRect)
{
    FramedTicker t;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    t.w->SetItemText(QStringLiteral("<b>Новый альбом</b> уже в продаже"));
    // Painting synchronously before the logs are installed keeps the first full paints out of the
    // counts.
    t.window.repaint();
    PaintLog onTicker(t.w), onFrame(t.frame);
    t.w->SetActive(true);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return t.w->width() - t.w->Offset() >= 20; }, 5000));
    t.w->SetActive(false);
    EXPECT_TRUE(onFrame.rects.isEmpty());  // nothing beneath the ticker is painted again
    ASSERT_FALSE(onTicker.rects.isEmpty());
    // width minus offset is the number of steps taken, so this allows at most one paint per step.
    EXPECT_LE(onTicker.rects.size(), t.w->width() - t.w->Offset());  // at most one per step
    for (const QRect& r : onTicker.rects) {
        EXPECT_TRUE(t.w->rect().contains(r)) << r.x() << "," << r.width();
        EXPECT_LE(r.width(), 2) << r.x();  // the column that came in (two steps at most)
    }
    // What is on screen (the window's backing store) equals the line drawn afresh in one go.
    const QPoint at = t.w->mapTo(&t.window, QPoint(0, 0));
    // Grabbing from the window at the ticker's place shows the result of all the partial paints
    // together, which must match a full fresh paint.
    const QImage onScreen = t.w->screen()
                                ->grabWindow(t.window.winId(), at.x(), at.y(), t.w->width(), t.w->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(onScreen, t.w->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(TRealTimeMarquee, BlankTextIsNeverRepaintedWhileRunning)
{
    FramedTicker t;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    // Blank text moves the offset but paints nothing; the wait for five steps shows that the timer
    // did run.
    t.w->SetItemText(QStringLiteral(" "));
    t.window.repaint();
    PaintLog onTicker(t.w);
    t.w->SetActive(true);
    const int start = t.w->Offset();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return start - t.w->Offset() >= 5; }, 5000));
    EXPECT_TRUE(onTicker.rects.isEmpty());
}

TEST(TRealTimeMarquee, StandsStillWhileItCannotBeSeenAndGoesOnWhenShown)
{
    struct Case {
        const char* name;
        std::function<void(FramedTicker&)> hide, show;
    };
    const Case cases[] = {
        { "window hidden (tray)", [](FramedTicker& t) { t.window.hide(); }, [](FramedTicker& t) { t.window.show(); } },
        { "window minimised", [](FramedTicker& t) { t.window.setWindowState(Qt::WindowMinimized); },
          [](FramedTicker& t) { t.window.setWindowState(Qt::WindowNoState); } },
        { "ad block folded", [](FramedTicker& t) { t.frame->hide(); }, [](FramedTicker& t) { t.frame->show(); } },
    };
    for (const Case& c : cases) {
        FramedTicker t;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
        t.w->SetItemText(QStringLiteral("Реклама"));
        t.w->SetActive(true);
        EXPECT_TRUE(t.w->Moving()) << c.name;
        c.hide(t);
        EXPECT_FALSE(t.w->Moving()) << c.name;
        // Active is the switch that was set; Moving tells whether the timer is running now.
        EXPECT_TRUE(t.w->Active()) << c.name;  // still switched on
        const int held = t.w->Offset();
        // Three steps' worth of time with an unchanged offset shows that the text stood still.
        QTest::qWait(3 * TRealTimeMarquee::StepMs);
        EXPECT_EQ(t.w->Offset(), held) << c.name;
        c.show(t);
        EXPECT_TRUE(t.w->Moving()) << c.name;
        EXPECT_TRUE(TestEnv::WaitFor([&] { return t.w->Offset() < held; }, 5000)) << c.name;
        // Switched off before hiding, the ticker does not start again when shown.
        t.w->SetActive(false);
        c.hide(t);
        c.show(t);
        EXPECT_FALSE(t.w->Moving()) << c.name;  // switched off stays off
    }
}

TEST(TRealTimeMarquee, BoldIsHeavierNotWider)
{
    // The application font is saved and set back before the expectations, so the font this test
    // installs does not reach later tests.
    const QFont before = QApplication::font();
    SetUpFont();  // the program's own font
    // Ink (darkness summed over the strip) and width of one line.
    const auto measure = [](const QString& html, int* width) {
        Ticker t;
        t.w.SetItemText(html);
        t.w.SetOffset(0);
        *width = t.w.TextWidth();
        const QImage img = t.w.grab().toImage();
        // The top-right pixel is taken as the background, and each pixel's ink is how far its
        // lightness lies from it.
        const qreal background = img.pixelColor(img.width() - 1, 0).lightnessF();
        double ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += std::abs(img.pixelColor(x, y).lightnessF() - background);
        return ink;
    };
    int boldWidth = 0, plainWidth = 0;
    const double bold = measure(QStringLiteral("<b>Новый альбом Orvanta</b>"), &boldWidth);
    const double plain = measure(QStringLiteral("Новый альбом Orvanta"), &plainWidth);
    QApplication::setFont(before);
    // Bold must carry at least 25 % more ink while its width grows by at most 8 %; for example, a
    // plain width of 150 allows up to 162.
    EXPECT_GE(bold, 1.25 * plain);               // thicker strokes
    EXPECT_LE(boldWidth, plainWidth * 108 / 100);  // not spread apart
}

#include "TRealTimeMarquee_test.moc"
