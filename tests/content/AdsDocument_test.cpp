/*
 * Tests ParseAdsDocument, ChooseAds and KindOfImage. ParseAdsDocument collects the value of every
 * ad element and the pic and url of every banner element, at any depth, in document order,
 * whatever the letter case of the names. ChooseAds then picks the ticker text and the banner for
 * one hour from those lists. Input that is empty or is not good XML must throw AppError within two
 * seconds. KindOfImage sorts leading bytes into image types by their signature.
 */
#include "content/AdsDocument.h"
#include "content/KindOfImage.h"
#include "platform/AppError.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
// 24 hour elements, each with an escaped ad text and a banner numbered by the hour.
QByteArray FullDay()
{
    QByteArray xml = "<ads>";
    for (int h = 0; h < 24; ++h) {
        const QByteArray n = QByteArray::number(h);
        xml += "<hour><ad value=\"&lt;b&gt;Ad " + n + "&lt;/b&gt;\"/><banner pic=\"http://s/b" + n
            + ".png\" url=\"http://s/p" + n + "\"/></hour>";
    }
    return xml + "</ads>";
}
}

TEST(AdsDocument, EntriesAtAnyDepthInDocumentOrderAndAnyCase)
{
    const AdsDocument d = ParseAdsDocument(
        "<root><AD value='one'/><x><y><ad value='two'><ad/></ad></y></x>"
        "<Banner PIC='http://p/1' url='http://u/1'/><z><banner pic='http://p/2'/></z></root>");
    // An ad nested in an ad is counted too, and one with no value gives an empty string; a banner
    // without url gives an empty Url.
    EXPECT_EQ(d.Ads, (QStringList { "one", "two", "" }));
    ASSERT_EQ(d.Banners.size(), 2);
    EXPECT_EQ(d.Banners[0].Pic, "http://p/1");
    EXPECT_EQ(d.Banners[0].Url, "http://u/1");
    EXPECT_EQ(d.Banners[1].Url, "");
}

TEST(AdsDocument, HoursZeroAndThirteenOfAFullDay)
{
    const AdsDocument d = ParseAdsDocument(FullDay());
    struct Case {
        int hour;
        const char* text;
        const char* pic;
    };
    for (const Case c : { Case { 0, "<b>Ad 0</b>", "http://s/b0.png" }, Case { 13, "<b>Ad 13</b>", "http://s/b13.png" } }) {
        // The hour is used as an index into both lists, so hour 13 takes the fourteenth ad and
        // banner.
        const AdsForHour a = ChooseAds(d, c.hour);
        EXPECT_TRUE(a.TickerOn);
        EXPECT_EQ(a.TickerText, c.text);
        EXPECT_TRUE(a.HaveBanner);
        EXPECT_EQ(a.Banner.Pic, c.pic);
    }
}

TEST(AdsDocument, MissingEntriesForTheHour)
{
    struct Case {
        const char* name;
        QByteArray xml;
        int hour;
        bool tickerOn;
        QString text;
        bool banner;
    };
    const Case cases[] = {
        { "ad without value runs empty", "<a><ad/></a>", 0, true, "", false },
        { "no ad elements: off and empty", "<a><banner pic='http://p' url='http://u'/></a>", 0, false, "", true },
        { "ads without banners keep the ticker", "<a><ad value='x'/></a>", 0, true, "x", false },
        { "shorter list: no ad for the hour", "<a><ad value='x'/><banner pic='http://p'/></a>", 13, false, "", false },
        { "empty root", "<a/>", 5, false, "", false },
    };
    for (const Case& c : cases) {
        const AdsForHour a = ChooseAds(ParseAdsDocument(c.xml), c.hour);
        EXPECT_EQ(a.TickerOn, c.tickerOn) << c.name;
        EXPECT_EQ(a.TickerText, c.text) << c.name;
        EXPECT_EQ(a.HaveBanner, c.banner) << c.name;
    }
}

TEST(AdsDocument, BadInputFailsFastWithAnError)
{
    QByteArray deep;
    // 200000 nested elements that are never closed.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    // Nested entity definitions: l2 is six copies of l and l3 is seven of l2, so the value would
    // expand to 42 copies; parsing must throw and not expand.
    const QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY l 'lol'><!ENTITY l2 '&l;&l;&l;&l;&l;&l;'>"
                              "<!ENTITY l3 '&l2;&l2;&l2;&l2;&l2;&l2;&l2;'>]><a><ad value='&l3;'/></a>";
    struct Case {
        const char* name;
        QByteArray data;
        bool emptyMessage;
    };
    const Case cases[] = {
        { "empty", "", true },
        { "only a declaration", "<?xml version='1.0'?>", true },
        { "DTD with entities", laughs, false },
        { "external entity", "<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>", false },
        { "deep nesting, never closed", deep, false },
        { "binary", binary, false },
        { "truncated", FullDay().left(300), false },
    };
    // Each case must throw AppError within 2 s; only the empty and declaration-only inputs also
    // check the message text.
    for (const Case& c : cases) {
        QElapsedTimer t;
        t.start();
        try {
            ParseAdsDocument(c.data);
            // Returning normally counts as a failure.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const AppError& e) {
            if (c.emptyMessage) {
                EXPECT_EQ(e.Message(), "Пустой XML! Работа прервана!") << c.name;
            }
        }
        EXPECT_LT(t.elapsed(), 2000) << c.name;
    }
}

TEST(KindOfImage, SignaturesInTheirOrder)
{
    struct Case {
        QByteArray start;
        ImageType kind;
    };
    // GIF89a is checked before the generic GIF8, and four bytes of GIF8 already count as Gif; a
    // single byte, or GIF9, is no image.
    const Case cases[] = {
        { "GIF89a....", ImageType::Gif89 },
        { "GIF87a....", ImageType::Gif },
        { "GIF8", ImageType::Gif },
        { "BM\x36\x00", ImageType::Bmp },
        { QByteArray("\x89PNG\r\n\x1a\n", 8), ImageType::Png },
        { QByteArray("\xFF\xD8\xFF\xE0", 4), ImageType::Jpg },
        { "<html><body>Not found</body></html>", ImageType::NoImage },
        { "", ImageType::NoImage },
        { "G", ImageType::NoImage },
        { QByteArray("\xFF", 1), ImageType::NoImage },
        { "GIF9", ImageType::NoImage },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindOfImage(c.start), c.kind) << c.start.toHex().toStdString();
}
