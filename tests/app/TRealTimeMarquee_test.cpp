#include "app/TRealTimeMarquee.h"
#include "support/TestEnv.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Catches what the ticker asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* s : { "http", "https", "file", "javascript", "ftp" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "Open");
    }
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
        w.SetOffset(0);
        for (int x = 0; x < w.width(); ++x)
            if (!w.AnchorAt(QPoint(x, w.height() / 2)).isEmpty())
                return QPoint(x + 1, w.height() / 2);
        return QPoint(-1, -1);
    }
    int CountRed()
    {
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
    EXPECT_EQ(t.w.Offset(), t.w.width());  // enters from the right edge
    t.w.SetActive(true);
    QElapsedTimer clock;
    clock.start();
    // Never faster than 1 px per 20 ms; a busy machine may be slower.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return t.w.width() - t.w.Offset() >= 10; }, 5000));
    EXPECT_LE(t.w.width() - t.w.Offset(), int(clock.elapsed() / 20) + 1);
    t.w.SetActive(false);
    const int stopped = t.w.Offset();
    QTest::qWait(120);
    EXPECT_EQ(t.w.Offset(), stopped);
}

TEST(TRealTimeMarquee, StartsAgainFromTheRightOnceTheTextHasLeft)
{
    Ticker t;
    t.w.resize(10, 23);
    t.w.SetItemText(QStringLiteral("."));
    t.w.SetOffset(-t.w.TextWidth() + 1);
    t.w.SetActive(true);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return t.w.Offset() == t.w.width(); }, 1000));
}

TEST(TRealTimeMarquee, RendersSimpleMarkupOnOneLine)
{
    Ticker t;
    t.w.SetItemText(QStringLiteral("<b>Жирный</b> <i>курсив</i> <font color=\"#ff0000\">КРАСНЫЙ ЦВЕТ</font>"
                                   "<p>второй</p>третий<br>четвёртый"));
    EXPECT_EQ(t.w.ShownText(), QStringLiteral("Жирный курсив КРАСНЫЙ ЦВЕТ второй третий четвёртый"));
    t.w.SetOffset(0);
    EXPECT_GT(t.CountRed(), 10);
}

TEST(TRealTimeMarquee, ClickOpensOnlyWebLinks)
{
    struct Case {
        const char* href;
        bool opened;
    };
    for (const Case c : { Case { "http://127.0.0.1/news", true }, Case { "https://127.0.0.1/a?b=1", true },
                          Case { "file:///etc/passwd", false }, Case { "javascript:alert(1)", false },
                          Case { "relative/page", false } }) {
        UrlCatcher catcher;
        Ticker t;
        t.w.SetItemText(QStringLiteral("Смотрите <a href=\"%1\">здесь</a>").arg(QLatin1String(c.href)));
        const QPoint p = t.LinkPoint();
        ASSERT_GE(p.x(), 0) << c.href;
        QTest::mouseClick(&t.w, Qt::LeftButton, {}, p);
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0) << c.href;
        if (c.opened && !catcher.opened.isEmpty())
            EXPECT_EQ(catcher.opened[0], QUrl(QLatin1String(c.href)));
    }
}

TEST(TRealTimeMarquee, NeverShowsPicturesOrScripts)
{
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
    EXPECT_FALSE(t.w.ShownText().contains(QChar::ObjectReplacementCharacter));
    EXPECT_FALSE(t.w.ShownText().contains(QStringLiteral("alert")));
    EXPECT_EQ(t.CountRed(), 0);
}

TEST(TRealTimeMarquee, HugeLineIsCutAndStaysQuick)
{
    Ticker t;
    const QString huge = QStringLiteral("<b>") + QString(1 << 20, QLatin1Char('x')) + QStringLiteral("</b>");
    QElapsedTimer clock;
    clock.start();
    t.w.SetItemText(huge);
    t.w.SetOffset(-1000);
    t.w.grab();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_LE(t.w.ShownText().size(), TRealTimeMarquee::MaxShownLength);
    EXPECT_EQ(t.w.ItemText(), huge);  // the text as given is kept for the empty-text rule
}

#include "TRealTimeMarquee_test.moc"
