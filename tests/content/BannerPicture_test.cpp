// Banners are decoded on the download worker: a picture that does not decode never replaces
// banner.pic, and the UI thread receives only the part it shows.
#include "content/BannerPicture.h"
#include "content/TLoader.h"
#include "platform/AppError.h"
#include "support/DemoSite.h"
#include "support/StallProbe.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The size the banner is shown at, passed to the decoder as its target.
const QSize Shown(339, 176);

QByteArray Encoded(const QImage& image, const char* format)
{
    // Encodes the image into memory through a QBuffer in the given format.
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}

// A picture whose centre pixel differs from the rest, to see which part was kept.
QImage Marked(int w, int h)
{
    // Blue all over, with a 3 × 3 red square at the centre.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            image.setPixel(w / 2 + dx, h / 2 + dy, qRgb(255, 0, 0));
    return image;
}

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    DemoSite::WriteFile(dir.path(), name, bytes);
    return dir.filePath(name);
}

// Returns the AppError message, or an empty string when the file decoded.
QString Refusal(const QString& file)
{
    try {
        DecodeBanner(file, Shown);
    } catch (const AppError& e) {
        return e.Message();
    }
    return QString();
}
}

TEST(BannerPicture, ALargePictureIsCutToItsVisibleCentre)
{
    QTemporaryDir dir;
    // A 4096 × 4096 picture comes back as one frame of exactly the shown size, with the red centre
    // still at its centre.
    const BannerPicture p = DecodeBanner(Write(dir, "big.png", Encoded(Marked(4096, 4096), "PNG")), Shown);
    ASSERT_EQ(p.Frames.size(), 1);
    EXPECT_FALSE(p.Animated());
    EXPECT_EQ(p.Frames[0].size(), Shown);
    EXPECT_EQ(p.Frames[0].pixel(Shown.width() / 2, Shown.height() / 2), qRgb(255, 0, 0));
    const BannerPicture small = DecodeBanner(Write(dir, "small.jpg", Encoded(Marked(100, 50), "JPEG")), Shown);
    // A picture smaller than the shown size keeps its own size.
    EXPECT_EQ(small.Frames.value(0).size(), QSize(100, 50));
}

TEST(BannerPicture, WhatIsNotAGoodPictureIsRefused)
{
    QTemporaryDir dir;
    const QByteArray png = Encoded(Marked(64, 64), "PNG");
    QByteArray huge = Encoded(Marked(8, 8), "PNG");
    // The IHDR width of a PNG, bytes 16..19: claim 5000 pixels.
    huge[16] = 0; huge[17] = 0; huge[18] = char(0x13); huge[19] = char(0x88);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each case must be refused with a message that is not empty.
    const Case cases[] = {
        { "an error page", "<html><body>502</body></html>" },
        { "too short", "GIF8" },
        { "over 4096 pixels wide", huge },
        { "cut after its header", png.left(40) },
        { "PNG signature, then junk", png.left(8) + QByteArray(500, 'x') },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Refusal(Write(dir, "b.pic", c.bytes)).isEmpty()) << c.name;
}

TEST(BannerPicture, AnAnimatedGifKeepsItsFramesAndDelays)
{
    QTemporaryDir dir;
    const QString gif = dir.filePath("anim.gif");
    // The external convert tool makes three 40 × 20 frames, red, lime and blue, each with a delay
    // of 25 hundredths, which is read back as 250 ms.
    const int code = QProcess::execute("convert", { "-delay", "25", "-size", "40x20", "xc:red", "xc:lime", "xc:blue", gif });
    ASSERT_EQ(code, 0) << "ImageMagick's convert makes the test picture";
    const BannerPicture p = DecodeBanner(gif, Shown);
    ASSERT_EQ(p.Frames.size(), 3);
    EXPECT_TRUE(p.Animated());
    EXPECT_EQ(p.DelaysMs, (QList<int> { 250, 250, 250 }));
    EXPECT_EQ(p.Frames[1].pixel(5, 5), qRgb(0, 255, 0));
}

// A 4096 x 4096 banner arriving costs the UI thread nothing noticeable; a refused one leaves
// banner.pic as it was.
TEST(BannerPicture, DecodedOnTheWorkerBeforeItReplacesTheFile)
{
    // content is served by the site; dir holds banner.pic, which starts as a 10 × 10 PNG with the
    // same bytes as old.
    QTemporaryDir dir, content;
    Write(content, "big.png", Encoded(Marked(4096, 4096), "PNG"));
    Write(content, "page.png", "<html>not a picture</html>");
    const QString local = Write(dir, "banner.pic", Encoded(Marked(10, 10), "PNG"));
    const QByteArray old = Encoded(Marked(10, 10), "PNG");
    DemoSite site(content.path());
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    for (const char* path : { "/page.png", "/big.png" }) {
        SCOPED_TRACE(path);
        // The picture is shared with the worker, which fills it.
        auto picture = std::make_shared<BannerPicture>();
        // The loader deletes itself when it finishes, so the QPointer turns null and ends the
        // wait.
        QPointer<TLoader> l = new TLoader;
        l->URLFile = site.Url(QLatin1String(path));
        l->LocalFile = local;
        // A 64 MiB body limit lets the large PNG through.
        l->Limits.MaxBodyBytes = 64 << 20;
        DecodeOnWorker(*l, Shown, picture);
        bool done = false, failed = false;
        l->OnDownload = [&](TLoader*) { done = true; };
        l->OnFailure = [&](TLoader*) { failed = true; };
        // StallProbe records how long the UI thread was busy while the download and decoding run.
        StallProbe stall;
        l->start();
        ASSERT_TRUE(TestEnv::WaitFor([&] { return l.isNull(); }, 30000));
        // Decoding on the UI thread would keep it busy; time it only waited for a processor on a
        // busy machine does not count.
        EXPECT_LT(stall.LongestBusyMs(), 100 * TestEnv::Slowdown());
        const bool good = QByteArray(path) == "/big.png";
        EXPECT_EQ(done, good);
        EXPECT_EQ(failed, !good);
        // The page fails, leaves banner.pic as it was and gives no frame; the large PNG succeeds,
        // gives one frame and replaces the file with PNG bytes.
        EXPECT_EQ(picture->Frames.size(), good ? 1 : 0);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        if (!good)
            EXPECT_EQ(f.readAll(), old);
        else
            EXPECT_TRUE(f.readAll().startsWith("\x89PNG"));
    }
}
