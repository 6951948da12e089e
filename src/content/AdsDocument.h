#pragma once
// The ads document (ads.xml): one ticker text and one banner per hour, by position.
//
// "ad" and "banner" elements anywhere below the root (names in any letter case) are collected in
// document order: "ad" gives "value", "banner" gives "pic" and "url"; a missing attribute is "".
#include <QList>
#include <QString>
#include <QStringList>

struct AdsBanner {
    QString Pic;  // the picture's URL
    QString Url;  // the page a click opens
};

struct AdsDocument {
    QStringList Ads;
    QList<AdsBanner> Banners;
};

// Throws AppError: no root element ("Пустой XML! Работа прервана!"), a DTD, malformed XML, or
// (ReadAdsDocument) a file that cannot be read.
AdsDocument ParseAdsDocument(const QByteArray& data);
AdsDocument ReadAdsDocument(const QString& fileName);

// What the ad block shows for one hour.
struct AdsForHour {
    bool TickerOn = false;
    QString TickerText;
    bool HaveBanner = false;  // false: banner and its page are left as they are
    AdsBanner Banner;
};

// The ticker: with "ad" elements it shows the hour's text and runs (also an empty text); without
// any, or when the hour has no entry, it stops with an empty text. The banner: the hour's entry,
// or nothing (a document without banners or a shorter list leaves the banner alone).
AdsForHour ChooseAds(const AdsDocument& doc, int hour);
