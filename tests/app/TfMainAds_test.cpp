/*
 * Drives the main window's advertising through its real code. A demo web site serves banner
 * pictures from a temporary folder, and ads files are written into a temporary program folder.
 * Each test calls ApplyAds, then reads back the ticker, the banner picture, its page and whether
 * it animates. The fixture swaps the connectivity probe, the dialog sink and the browser hook for
 * recorders, so boxes shown and pages opened become string lists to compare. The radio hour is set
 * through the session's network time before an apply, since the ads entry of the current hour is
 * the one taken. Banner downloads finish later, so tests wait until BannerPending is false before
 * looking at the picture.
 */
#include "MainWindowUi.h"
#include "app/TRealTimeMarquee.h"
#include "app/TQtSessionClock.h"
#include "app/TfMain.h"
#include "platform/Connectivity.h"
#include "platform/ProgramFolder.h"
#include "support/DemoSite.h"
#include "support/TestEnv.h"
#include "windows/Browser.h"
#include "windows/Dialogs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Reports the machine as always online, so the window never treats the site as unreachable during
// these tests.
struct FakeProbe : IConnectivityProbe {
    bool IsOnline() override { return true; }
};

// Serialises an image into memory in the given format, giving the exact bytes a server would send
// for a picture file.
QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}

// A solid-colour RGB32 picture, 40 x 30 by default; tests identify which banner is on screen by
// reading one pixel of it.
QImage Filled(QColor c, int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Bitwise CRC-32 as PNG chunks carry it. The mask 0u - (crc & 1u) is all ones when the low bit is
// set and zero otherwise, so the polynomial is XORed in only on those shifts, with no branch. The
// register starts at all ones and is inverted at the end.
quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Big-endian 32-bit encoding, most significant byte first, as PNG lengths and CRCs need: Be32(13)
// gives the bytes 00 00 00 0D.
QByteArray Be32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// A PNG that claims `w` x `h` pixels and holds almost nothing.
QByteArray PngClaiming(quint32 w, quint32 h)
{
    // The IHDR chunk body: type, width, height, then five fixed bytes. That makes 4 + 4 + 5 = 13
    // data bytes after the type, which is the length written before it.
    const QByteArray ihdr = "IHDR" + Be32(w) + Be32(h) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const QByteArray idat = "IDAT" + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    // Each chunk is laid out as length, type plus data, then the CRC over type plus data, so a
    // decoder accepts the structure and trusts the claimed size. IEND has length 0 and its CRC
    // covers only its type.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Be32(13) + ihdr + Be32(Crc32(ihdr)) + Be32(8) + idat + Be32(Crc32(idat))
        + Be32(0) + "IEND" + Be32(Crc32("IEND"));
}

// A 1 x 1 GIF89a with `frames` frames of 10 ms.
QByteArray ManyFrameGif(int frames)
{
    // The header and colour table are written once; the loop extension after them is also written
    // once, before any frame.
    QByteArray g = QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + QByteArray("\xff\x00\x00\x00\x00\xff", 6);
    g += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // Each frame adds a fixed 23-byte block (8 + 10 + 5), so 10000 frames make 38 + 230000 + 1 =
    // 230039 bytes in all.
    for (int i = 0; i < frames; ++i)
        g += QByteArray("\x21\xf9\x04\x00\x01\x00\x00\x00", 8) + QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10)
            + QByteArray("\x02\x02\x44\x01\x00", 5);
    // The trailing ';' ends the GIF stream.
    return g + ";";
}

// Builds one ad and, optionally, one banner per hour, in hour order, so entry n is what hour n
// shows. PIC is a placeholder the tests replace with the site's base URL.
QByteArray AdsXml(int hours, bool banners = true)
{
    QByteArray x = "<ads>";
    for (int h = 0; h < hours; ++h) {
        const QByteArray n = QByteArray::number(h);
        // The value is escaped inside the attribute, so once the XML is read the ticker text is
        // <b>Реклама n</b>, which the tests compare against.
        x += "<ad value=\"&lt;b&gt;Реклама " + n + "&lt;/b&gt;\"/>";
        if (banners)
            x += "<banner pic=\"PIC/banners/b" + n + ".png\" url=\"http://127.0.0.1/page" + n + "\"/>";
    }
    return x + "</ads>";
}

// Fixture holding one main window built over temporary program and content folders, plus the
// recorders the window's hooks write into.
class Ads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The demo site must already be serving the content folder, or no banner download could
        // succeed.
        ASSERT_TRUE(site.IsRunning());
        ProgramFolder::SetOverride(program.path());
        SetConnectivityProbe(std::make_shared<FakeProbe>());
        Dialogs::SetSink([this](Dialogs::Kind, const QString&, const QString& text) { boxes << text; });
        // Minimal saved lists let the window finish reading its lists; the ads file starts empty
        // so no ad is shown before a test applies its own.
        DemoSite::WriteFile(program.path(), QStringLiteral("playlist.xml"), "<playlist/>");
        DemoSite::WriteFile(program.path(), QStringLiteral("radio.xml"), "<radio/>");
        DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), "<ads/>");
        // Banner b<h>.png is filled with red h * 10, so hour 13's picture has red 130 and a pixel
        // read tells the hours apart.
        for (int h = 0; h < 24; ++h)
            Banner(QStringLiteral("banners/b%1.png").arg(h), Encode(Filled(QColor(h * 10, 0, 0)), "png"));
        // Every page the window asks to open is recorded instead of reaching a real browser.
        OpenInBrowser = [this](const QUrl& url) { opened << url.toString(); };
        // Pages[0..7] become section1..section8; the click test reads which one the banner and
        // each button opened.
        for (int i = 0; i < 8; ++i)
            settings.Pages[i] = QStringLiteral("http://127.0.0.1/section%1").arg(i + 1);
        // The settings carry no site URL, so the window starts no list refresh that could
        // overwrite the test's ads file.
        w = std::make_unique<TfMain>(settings);  // no site: no refresh of its own
        ASSERT_TRUE(WaitListsRead(w));
        // WaitListsRead must succeed first: the session clock set here belongs to the window just
        // read in.
        SetHour(0);  // the tests' ads files begin with hour 0
    }
    void TearDown() override
    {
        w.reset();
        ProgramFolder::SetOverride({});
        SetConnectivityProbe(nullptr);
        Dialogs::SetSink({});
        OpenInBrowser = [](const QUrl&) {};
    }
    // Sets the radio clock to the middle of hour `hour` as a time answer would.
    void SetHour(int hour)
    {
        const QDate today = QDate::currentDate();
        // The radio clock runs five hours ahead of UTC, so hour h is set as UTC hour (h + 19) % 24
        // at half past: hour 0 gives 19:30 UTC and hour 13 gives 08:30 UTC.
        w->Session()->ApplyNetworkTime(QDateTime(today, QTime((hour + 19) % 24, 30), Qt::UTC));
        // The ASSERT only leaves this helper, not the calling test.
        ASSERT_EQ(w->Session()->CurrentUTCHour(), hour);
    }
    void Banner(const QString& path, const QByteArray& bytes) { DemoSite::WriteFile(content.path(), path, bytes); }
    // Applies an ads file whose banner of every hour is `path` on the site; waits for it.
    bool ApplyWithBanner(const QString& path, int hour = 0)
    {
        const QByteArray x = "<ads><ad value='x'/>" + QByteArray("<banner pic='") + site.Url("/" + path).toUtf8()
            + "' url='http://127.0.0.1/b'/></ads>";
        DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), x);
        SetHour(hour);
        w->ApplyAds(program.filePath("ads.xml"));
        // True once the download ended within 8 s, whether the picture was taken or refused.
        return TestEnv::WaitFor([&] { return !w->BannerPending(); }, 8000);
    }
    // The picture currently on the banner label, read back as an image for pixel checks.
    QImage Shown() const { return Ui(w).imgBanner->pixmap().toImage(); }

    // Declared before site so that content exists when site is built from its path; members are
    // constructed in declaration order.
    QTemporaryDir program, content;
    DemoSite site { content.path() };
    InstallSettings settings;
    std::unique_ptr<TfMain> w;
    QStringList boxes, opened;
};
}

// For hours 0 and 13, checks that the ticker text, the banner picture and the banner page all come
// from that hour's entry.
TEST_F(Ads, HoursZeroAndThirteenSetTickerBannerAndPage)
{
    // The placeholder is replaced by the site's base URL, so every banner points at a file the
    // demo site serves.
    const QByteArray xml = AdsXml(24).replace("PIC", site.BaseUrl().toUtf8());
    DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), xml);
    for (int hour : { 0, 13 }) {
        SetHour(hour);
        w->ApplyAds(program.filePath("ads.xml"));
        EXPECT_EQ(Ui(w).rtmAds->ItemText(), QStringLiteral("<b>Реклама %1</b>").arg(hour));
        EXPECT_TRUE(Ui(w).rtmAds->Active());
        // The page changes together with its picture, not before.
        EXPECT_NE(w->BannerPage(), QStringLiteral("http://127.0.0.1/page%1").arg(hour));
        // Only after the download is the page switched, so the earlier inequality and this
        // equality together show they change at once.
        ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->BannerPending(); }, 8000));
        EXPECT_EQ(w->BannerPage(), QStringLiteral("http://127.0.0.1/page%1").arg(hour));
        // Hour 13's banner was filled with red 130, so the pixel proves the right file was fetched
        // and shown.
        EXPECT_EQ(Shown().pixelColor(5, 5), QColor(hour * 10, 0, 0));
        // The click opens BannerPage, which is therefore the last URL recorded.
        w->imgBannerClick();
        EXPECT_EQ(opened.value(opened.size() - 1), w->BannerPage());
    }
}

// With no banner received yet, the banner falls back to Pages[7], and button i opens Pages[i].
TEST_F(Ads, BannerClickBeforeAnyBannerOpensTheEighthSectionAndButtonsTheirPages)
{
    w->imgBannerClick();
    for (int i = 0; i < 8; ++i)
        Ui(w).sSpeedButtons[i]->click();
    // One banner click plus eight button clicks: opened[0] is the banner's, and opened[1 + i] is
    // button i's.
    ASSERT_EQ(opened.size(), 9);
    EXPECT_EQ(opened[0], "http://127.0.0.1/section8");
    EXPECT_EQ(opened[3], "http://127.0.0.1/section3");
    EXPECT_EQ(opened[8], "http://127.0.0.1/section8");
}

// Checks that an hour with no entry and a list without banners both leave the shown banner and its
// page untouched.
TEST_F(Ads, ShorterListOrNoBannersLeaveTheBannerAlone)
{
    const QByteArray two = AdsXml(2).replace("PIC", site.BaseUrl().toUtf8());
    DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), two);
    SetHour(1);
    w->ApplyAds(program.filePath("ads.xml"));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->BannerPending(); }, 8000));
    const QString page = w->BannerPage();

    SetHour(13);  // no entry for this hour
    w->ApplyAds(program.filePath("ads.xml"));
    // With no entry for the hour, the ticker stops and is cleared, while the banner stays and no
    // download starts.
    EXPECT_FALSE(Ui(w).rtmAds->Active());
    EXPECT_EQ(Ui(w).rtmAds->ItemText(), "");
    EXPECT_EQ(w->BannerPage(), page);
    EXPECT_FALSE(w->BannerPending());

    // Entries for all 24 hours but no banners: the ticker takes hour 13's ad, while the banner
    // keeps what it had.
    DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), AdsXml(24, false));
    w->ApplyAds(program.filePath("ads.xml"));
    EXPECT_EQ(Ui(w).rtmAds->ItemText(), QStringLiteral("<b>Реклама 13</b>"));  // the ticker as the ads set it
    EXPECT_TRUE(Ui(w).rtmAds->Active());
    EXPECT_EQ(w->BannerPage(), page);
}

// Checks that an empty ads file is refused with an exception and leaves the ticker as it was.
TEST_F(Ads, EmptyAdsFileChangesNothing)
{
    DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), "<ads><ad value='kept'/></ads>");
    w->ApplyAds(program.filePath("ads.xml"));
    DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), "");
    // ApplyAds throws on an empty file instead of clearing the ads, so callers must catch the
    // exception.
    EXPECT_THROW(w->ApplyAds(program.filePath("ads.xml")), std::exception);
    EXPECT_EQ(Ui(w).rtmAds->ItemText(), "kept");
    EXPECT_TRUE(Ui(w).rtmAds->Active());
}

// An entering mouse pauses the ticker whatever its text; leaving restarts it only if there is text
// to scroll.
TEST_F(Ads, HoverPausesAndLeavingRunsOnlyWithText)
{
    struct Case {
        const char* value;
        bool runsAfterLeave;
    };
    // One case has text and one has an empty value; both are applied as the hour-0 ad.
    for (const Case c : { Case { "Новинки недели", true }, Case { "", false } }) {
        DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), QByteArray("<ads><ad value='") + c.value + "'/></ads>");
        w->ApplyAds(program.filePath("ads.xml"));
        EXPECT_TRUE(Ui(w).rtmAds->Active()) << c.value;  // an ad without text still runs
        // Events are sent straight to the ticker widget, so no real pointer or visible window is
        // needed.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(Ui(w).rtmAds, &enter);
        EXPECT_FALSE(Ui(w).rtmAds->Active());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(Ui(w).rtmAds, &leave);
        EXPECT_EQ(Ui(w).rtmAds->Active(), c.runsAfterLeave) << c.value;
    }
}

// Checks that BMP, PNG, JPEG and both GIF signatures are decoded and shown, and that only the GIFs
// animate.
TEST_F(Ads, EveryPictureKindIsShownGifsAnimated)
{
    const QString gifSource = program.filePath("src.png");
    ASSERT_TRUE(Filled(Qt::green).save(gifSource));
    // Two frames; ImageMagick writes multi-frame files only as 89a, so the 87a one is the same
    // file with the older signature.
    const QString gif89 = content.filePath(QStringLiteral("GIF.gif"));
    // ImageMagick's convert, run as an external process, builds the two-frame GIF; the test fails
    // here if the tool is not installed.
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), { gifSource, gifSource, QStringLiteral("GIF:") + gif89 }), 0);
    QFile f(gif89);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray gif87 = f.readAll();
    ASSERT_TRUE(gif87.startsWith("GIF89a"));
    // Byte 4 of the GIF89a signature is its '9', so one byte turns the file into GIF87a.
    gif87[4] = '7';
    Banner(QStringLiteral("GIF87.gif"), gif87);
    struct Case {
        const char* path;
        QByteArray bytes;
        bool animated;
    };
    // The GIF cases carry no bytes because their files were written above.
    const Case cases[] = {
        { "k.bmp", Encode(Filled(Qt::green), "bmp"), false },
        { "k.png", Encode(Filled(Qt::green), "png"), false },
        { "k.jpg", Encode(Filled(Qt::green), "jpg"), false },
        { "GIF87.gif", {}, true },
        { "GIF.gif", {}, true },
    };
    // Animation runs only while the banner can be seen, so the banner's page is selected and the
    // window shown first.
    w->ShowRadioMode(true);  // the banner's page
    w->show();  // an animation runs while the banner can be seen
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!c.bytes.isEmpty())
            Banner(QLatin1String(c.path), c.bytes);
        // Cleared so that a green picture left from the case before cannot satisfy this case's
        // pixel check.
        Ui(w).imgBanner->clear();
        ASSERT_TRUE(ApplyWithBanner(QLatin1String(c.path)));
        const QImage shown = Shown();
        ASSERT_FALSE(shown.isNull());
        const QColor px = shown.pixelColor(5, 5);
        // A tolerance instead of an exact colour, since JPEG is lossy and the green comes back
        // only close to pure.
        EXPECT_TRUE(px.green() > 200 && px.red() < 60) << px.name().toStdString();
        EXPECT_EQ(w->BannerAnimating(), c.animated);
    }
}

// An animated banner stands still while it cannot be seen: the window hidden or minimised, or
// the track mode's buttons shown in its place; also one that arrives then. It runs again when it
// can be seen. The idle check goes on at its pace of once a second meanwhile.
TEST_F(Ads, GifBannerAndIdleTimerRestWhileTheWindowIsHidden)
{
    // A two-frame green GIF made with ImageMagick, as in the test before.
    const QString gif = content.filePath(QStringLiteral("anim.gif"));
    const QString source = program.filePath("src.png");
    ASSERT_TRUE(Filled(Qt::green).save(source));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), { source, source, QStringLiteral("GIF:") + gif }), 0);
    // The idle timer is expected to keep running at 1000 ms through every change of visibility
    // below.
    auto* idle = Ui(w).aeMainIdleTimer;
    ASSERT_TRUE(idle->isActive());
    // The window has not been shown yet, so the banner arrives while it cannot be seen.
    ASSERT_TRUE(ApplyWithBanner(QStringLiteral("anim.gif")));  // arrives while hidden
    EXPECT_FALSE(w->BannerAnimating());
    EXPECT_EQ(idle->interval(), 1000);
    w->show();
    EXPECT_FALSE(w->BannerAnimating());  // the buttons' page is shown
    w->ShowRadioMode(true);
    EXPECT_TRUE(w->BannerAnimating());
    w->ShowRadioMode(false);
    EXPECT_FALSE(w->BannerAnimating());
    w->ShowRadioMode(true);
    EXPECT_TRUE(w->BannerAnimating());
    EXPECT_EQ(idle->interval(), 1000);
    w->showMinimized();
    EXPECT_FALSE(w->BannerAnimating());
    EXPECT_EQ(idle->interval(), 1000);
    w->showNormal();
    EXPECT_TRUE(w->BannerAnimating());
    w->close();  // hides it, as the tray does
    EXPECT_FALSE(w->BannerAnimating());
    EXPECT_TRUE(idle->isActive());  // the connection is still watched
    EXPECT_EQ(idle->interval(), 1000);
}

// Checks that every undecodable or oversized banner is refused silently, leaving the previous
// picture on screen and showing no box.
TEST_F(Ads, BadBannersKeepThePreviousOne)
{
    Banner(QStringLiteral("good.png"), Encode(Filled(Qt::blue), "png"));
    const QByteArray png = Encode(Filled(Qt::red, 200, 200), "png");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each case is a broken file of its own: too short, not a picture, a header claiming a huge or
    // wide size with almost no data, cut short, or a GIF header with no frames.
    const Case cases[] = {
        { "four bytes", "\x89PNG" },
        { "html page", "<html><body><h1>404 Not Found</h1></body></html>" },
        { "claims 100000 x 100000", PngClaiming(100000, 100000) },
        { "claims 5000 x 10", PngClaiming(5000, 10) },
        { "truncated png", png.left(png.size() / 3) },
        { "gif without frames", "GIF89a\x01\x00" },
    };
    // Each case first restores the blue banner, so a refusal is judged against a known picture and
    // not against the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ApplyWithBanner(QStringLiteral("good.png")));
        ASSERT_EQ(Shown().pixelColor(1, 1), QColor(Qt::blue));
        Banner(QStringLiteral("bad.pic"), c.bytes);
        // The bad file still ends the download, so the wait returns true and only the shown
        // picture tells whether it was refused.
        ASSERT_TRUE(ApplyWithBanner(QStringLiteral("bad.pic")));
        EXPECT_EQ(Shown().pixelColor(1, 1), QColor(Qt::blue));
    }
    // A refused banner shows no box; a box from any case would land here.
    EXPECT_TRUE(boxes.isEmpty());
}

// Checks that a GIF of 10000 tiny frames is downloaded, decoded and animated within 3 s.
TEST_F(Ads, GifWithTenThousandFramesPlaysWithoutStalling)
{
    Banner(QStringLiteral("many.gif"), ManyFrameGif(10000));
    w->ShowRadioMode(true);
    w->show();
    // Timed from before the download, so the 3000 ms bound covers fetching, decoding and 100 ms of
    // playing.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(ApplyWithBanner(QStringLiteral("many.gif")));
    ASSERT_TRUE(w->BannerAnimating());
    QTest::qWait(100);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(w->BannerAnimating());
}

// Checks that a slow banner asked for first cannot replace a faster one asked for after it.
TEST_F(Ads, NewestBannerWinsOverAnOlderSlowerOne)
{
    Banner(QStringLiteral("slow.png"), Encode(Filled(Qt::red), "png"));
    Banner(QStringLiteral("fast.png"), Encode(Filled(Qt::green), "png"));
    // The server holds slow.png back 500 ms, so its answer arrives after fast.png is already
    // shown.
    site.SetFault(QStringLiteral("/slow.png"), QStringLiteral("delay=500"));
    const QByteArray x1 = "<ads><banner pic='" + site.Url("/slow.png").toUtf8() + "' url='http://127.0.0.1/slow'/></ads>";
    DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), x1);
    w->ApplyAds(program.filePath("ads.xml"));
    ASSERT_TRUE(ApplyWithBanner(QStringLiteral("fast.png")));
    // 800 ms is longer than the 500 ms delay, so the stale answer has arrived by now and has been
    // discarded.
    QTest::qWait(800);
    EXPECT_EQ(Shown().pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(w->BannerPage(), "http://127.0.0.1/b");
}

// Checks that only a left release inside the banner opens its page; a press, a right click, or a
// release dragged off it does not.
TEST_F(Ads, BannerOpensItsPageOnALeftReleaseOverItOnly)
{
    // Builds and sends a mouse event at a local point; a press reports its button as held, while a
    // release reports none held, as after a real release.
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint at) {
        QMouseEvent e(type, at, Ui(w).imgBanner->mapToGlobal(at), button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(Ui(w).imgBanner, &e);
    };
    // The outside point lies left of the label, at x = -5.
    const QPoint inside(10, 10), outside(-5, 10);
    send(QEvent::MouseButtonPress, Qt::LeftButton, inside);
    EXPECT_TRUE(opened.isEmpty()) << "a press is not yet a click";
    send(QEvent::MouseButtonRelease, Qt::LeftButton, inside);
    EXPECT_EQ(opened.size(), 1);
    send(QEvent::MouseButtonPress, Qt::RightButton, inside);
    send(QEvent::MouseButtonRelease, Qt::RightButton, inside);
    send(QEvent::MouseButtonPress, Qt::LeftButton, inside);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, outside);  // dragged off before release
    EXPECT_EQ(opened.size(), 1);
}

namespace {
// A session clock whose UTC now is fixed by the test, so the radio hour at start-up comes from the
// system clock and not from a time answer.
struct FixedAdsClock : TQtSessionClock {
    QDateTime now;
    QDateTime UtcNow() const override { return now; }
};
}

// Before the time server has answered, the ticker and banner are those of the radio hour of the
// system's clock (UTC + 5 h), not of hour 0.
TEST_F(Ads, AtStartTheAdsFollowTheSystemClocksRadioHour)
{
    // SetUp's window is destroyed first, so the new window is the only one reading the ads file.
    w.reset();
    DemoSite::WriteFile(program.path(), QStringLiteral("ads.xml"), AdsXml(24).replace("PIC", site.BaseUrl().toUtf8()));
    static FixedAdsClock clock;  // outlives the window whatever the test does
    // 08:30 UTC plus the five-hour offset gives radio hour 13.
    clock.now = QDateTime::fromString(QStringLiteral("2026-12-16T08:30:00Z"), Qt::ISODate);  // radio hour 13
    w = std::make_unique<TfMain>(settings, &clock);
    ASSERT_TRUE(WaitListsRead(w));
    // No time answer has come yet, so hour 13 comes from the fixed system clock alone.
    EXPECT_EQ(w->Session()->CurrentUTCHour(), 13);
    EXPECT_EQ(Ui(w).rtmAds->ItemText(), QStringLiteral("<b>Реклама 13</b>"));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return !w->BannerPending(); }, 8000));
    EXPECT_EQ(w->BannerPage(), QStringLiteral("http://127.0.0.1/page13"));
    // A time answer that moves the hour brings that hour's ad at once.
    w->Session()->ApplyNetworkTime(QDateTime::fromString(QStringLiteral("2026-12-16T09:10:00Z"), Qt::ISODate));
    EXPECT_EQ(Ui(w).rtmAds->ItemText(), QStringLiteral("<b>Реклама 14</b>"));
    w.reset();
}
