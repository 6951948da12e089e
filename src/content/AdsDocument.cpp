/*
 * Parses an advertising XML document: every "ad" element below the root, at any depth, adds the
 * text of its value attribute, and every "banner" element adds its pic and url, in document order.
 * ParseAdsDocument refuses a DTD and nesting deeper than 256 and throws AppError with line and
 * column; ChooseAds then indexes both lists by hour, so the entry at index n belongs to hour n.
 */
#include "AdsDocument.h"

#include "XmlListReader.h"
#include "platform/AppError.h"

#include <QXmlStreamReader>

namespace {
// Real documents are a few levels deep; a deeper one is refused before it costs time.
constexpr qint64 MaxDepth = 256;

// Attribute names match case-insensitively; the first match wins and a missing one gives an empty
// string.
QString Attribute(const QXmlStreamAttributes& attrs, QLatin1String name)
{
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name().compare(name, Qt::CaseInsensitive) == 0)
            return a.value().toString();
    return QString(QLatin1String(""));
}

// Element names match case-insensitively; any other element is ignored.
void Take(const QXmlStreamReader& xml, AdsDocument& doc)
{
    const QStringView name = xml.name();
    if (name.compare(QLatin1String("ad"), Qt::CaseInsensitive) == 0)
        doc.Ads << Attribute(xml.attributes(), QLatin1String("value"));
    else if (name.compare(QLatin1String("banner"), Qt::CaseInsensitive) == 0)
        doc.Banners.append({ Attribute(xml.attributes(), QLatin1String("pic")),
                             Attribute(xml.attributes(), QLatin1String("url")) });
}

[[noreturn]] void Fail(const QXmlStreamReader& xml, const QString& what)
{
    throw AppError(QStringLiteral("Ошибка в документе XML (строка %2, позиция %3).\n%1")
                       .arg(what)
                       .arg(xml.lineNumber())
                       .arg(xml.columnNumber()));
}
}

AdsDocument ParseAdsDocument(const QByteArray& data)
{
    AdsDocument doc;
    QXmlStreamReader xml(data);
    qint64 depth = 0;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // Refused outright, before any of its declarations can be used; Fail never returns, so
        // there is no fall-through.
        case QXmlStreamReader::DTD:
            Fail(xml, QStringLiteral("объявление DTD не допускается"));
        case QXmlStreamReader::StartElement:
            // Depth rises on each start and falls on each end, e.g. root at 1, an ad in it at 2.
            if (++depth > MaxDepth)
                Fail(xml, QStringLiteral("слишком глубокая вложенность"));
            if (haveRoot)
                Take(xml, doc);  // the root itself is never an entry
            haveRoot = true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Checked before the reader's error, so empty input gets the empty-document message instead of
    // a parse error.
    if (!haveRoot)
        throw AppError(EmptyXmlMessage());
    if (xml.hasError())
        Fail(xml, xml.errorString());
    return doc;
}

AdsDocument ReadAdsDocument(const QString& fileName)
{
    // Passes a limit of 16 << 20 = 16,777,216 bytes.
    return ParseAdsDocument(ReadWholeFile(fileName, 16ll << 20));
}

AdsForHour ChooseAds(const AdsDocument& doc, int hour)
{
    AdsForHour out;
    // No "ad" at all, or none for this hour: off and empty.
    out.TickerOn = hour >= 0 && hour < doc.Ads.size();
    out.TickerText = out.TickerOn ? doc.Ads[hour] : QString();
    if (hour >= 0 && hour < doc.Banners.size()) {
        out.HaveBanner = true;
        out.Banner = doc.Banners[hour];
    }
    return out;
}
