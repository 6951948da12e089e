#include "TRadioPlayList.h"

#include "XmlListReader.h"

namespace {
const std::vector<XmlField>& Fields()
{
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

void TRadioPlayList::ResetColumns()
{
    for (QStringList& c : FTracks)
        c.clear();
}

void TRadioPlayList::LoadXml(const QString& xmlFile)
{
    Assign(ReadXmlList(xmlFile, QStringLiteral("track"), Fields()));
}

void TRadioPlayList::LoadXmlData(const QByteArray& data)
{
    Assign(ParseXmlList(data, QStringLiteral("track"), Fields()));
}

void TRadioPlayList::Assign(std::vector<QStringList>&& columns)
{
    ResetColumns();
    for (int i = 0; i < ColumnCount; ++i)
        FTracks[i] = std::move(columns[i]);
}
