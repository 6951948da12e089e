/*
 * Reads a radio track list through the shared XML list reader, each "track" element giving one
 * entry of four fields, and hands the resulting columns to Assign.
 */
#include "TRadioPlayList.h"

#include "XmlListReader.h"

namespace {
const std::vector<XmlField>& Fields()
{
    // The element part is a null QString for every field here.
    static const std::vector<XmlField> fields = {
        { QString(), QStringLiteral("url") },
        { QString(), QStringLiteral("title") },
        { QString(), QStringLiteral("genre") },
        { QString(), QStringLiteral("hour") },
    };
    return fields;
}
}

TRadioPlayList::TRadioPlayList(const QString& xmlFile)
{
    LoadXml(xmlFile);
}

void TRadioPlayList::LoadXml(const QString& xmlFile)
{
    Assign(ReadXmlList(xmlFile, QStringLiteral("track"), Fields()));
}

void TRadioPlayList::LoadXmlData(const QByteArray& data)
{
    Assign(ParseXmlList(data, QStringLiteral("track"), Fields()));
}
