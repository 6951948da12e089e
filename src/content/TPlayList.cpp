/*
 * Reads playlist.xml into a TPlayList's six columns through the shared XML list reader, each
 * "item" element giving one entry. Every loading path hands the reader's columns to Assign.
 */
#include "TPlayList.h"

#include "XmlListReader.h"

namespace {
const std::vector<XmlField>& Fields()
{
    // Listed in the order of TTitle, ttSrc to ttLink, six entries to match N, because Assign
    // places the columns by index.
    static const std::vector<XmlField> fields = {
        { QStringLiteral("song"), QStringLiteral("src") },
        { QStringLiteral("song"), QStringLiteral("track") },
        { QStringLiteral("song"), QStringLiteral("duration") },
        { QStringLiteral("info"), QStringLiteral("artist") },
        { QStringLiteral("info"), QStringLiteral("album") },
        { QStringLiteral("itunes"), QStringLiteral("link") },
    };
    return fields;
}
}

TPlayList::TPlayList(const QString& xmlFile)
{
    LoadXml(xmlFile);
}

TPlayList::TPlayList(const QString& xmlFile, const TPlayList& previous)
{
    Assign(ReadXmlList(xmlFile, QStringLiteral("item"), Fields(), previous.Columns()));
}

void TPlayList::LoadXml(const QString& xmlFile)
{
    Assign(ReadXmlList(xmlFile, QStringLiteral("item"), Fields()));
}

void TPlayList::LoadXmlData(const QByteArray& data, const TPlayList* previous)
{
    // Without previous, an empty XmlColumns is passed and no strings are shared.
    Assign(ParseXmlList(data, QStringLiteral("item"), Fields(), previous ? previous->Columns() : XmlColumns()));
}
