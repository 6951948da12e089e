#include "XmlListReader.h"

#include "platform/AppError.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {
struct Frame {
    int entry = -1;            // index of the entry this element opened, or -1
    std::vector<bool> taken;   // per child name: its first occurrence was read already
};

QString AttributeOf(const QXmlStreamAttributes& attrs, const QString& name)
{
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name().compare(name, Qt::CaseInsensitive) == 0)
            return a.value().toString();
    return QString(QLatin1String(""));
}

class ListParser {
public:
    static constexpr size_t MaxDepth = 256;

    ListParser(const QString& entry, const std::vector<XmlField>& fields)
        : FEntry(entry)
        , FFields(fields)
        , FColumns(fields.size())
    {
        for (const XmlField& f : fields)
            if (!f.child.isEmpty() && !FChildren.contains(f.child, Qt::CaseInsensitive))
                FChildren << f.child;
    }

    std::vector<QStringList> Parse(const QByteArray& data)
    {
        QXmlStreamReader xml(data);
        bool haveRoot = false;
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                throw AppError(QStringLiteral("XML: объявление DTD не допускается"));
            case QXmlStreamReader::StartElement:
                haveRoot = true;
                StartElement(xml);
                break;
            case QXmlStreamReader::EndElement:
                FStack.pop_back();
                break;
            default:
                break;
            }
        }
        if (xml.hasError()) {
            if (!haveRoot && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                throw AppError(EmptyXmlMessage());
            throw AppError(QStringLiteral("XML: %1 (строка %2, позиция %3)")
                               .arg(xml.errorString())
                               .arg(xml.lineNumber())
                               .arg(xml.columnNumber()));
        }
        if (!haveRoot)
            throw AppError(EmptyXmlMessage());
        return std::move(FColumns);
    }

private:
    void StartElement(const QXmlStreamReader& xml)
    {
        // Real lists nest a few levels; a pathological depth is refused before it costs seconds.
        if (FStack.size() >= MaxDepth)
            throw AppError(QStringLiteral("XML: слишком глубокая вложенность элементов"));
        const QStringView name = xml.name();
        Frame frame;
        if (!FStack.empty()) {
            Frame& parent = FStack.back();
            if (parent.entry >= 0)
                TakeChild(parent, name, xml.attributes());
            if (name.compare(FEntry, Qt::CaseInsensitive) == 0)
                frame = NewEntry(xml.attributes());
        }
        FStack.push_back(std::move(frame));
    }

    Frame NewEntry(const QXmlStreamAttributes& attrs)
    {
        Frame f;
        f.entry = int(FColumns.empty() ? 0 : FColumns[0].size());
        f.taken.assign(FChildren.size(), false);
        for (size_t i = 0; i < FFields.size(); ++i)
            FColumns[i].append(FFields[i].child.isEmpty() ? AttributeOf(attrs, FFields[i].attribute)
                                                          : QString(QLatin1String("")));
        return f;
    }

    void TakeChild(Frame& parent, QStringView name, const QXmlStreamAttributes& attrs)
    {
        for (int c = 0; c < FChildren.size(); ++c) {
            if (name.compare(FChildren[c], Qt::CaseInsensitive) != 0 || parent.taken[c])
                continue;
            parent.taken[c] = true;
            for (size_t i = 0; i < FFields.size(); ++i)
                if (FFields[i].child.compare(FChildren[c], Qt::CaseInsensitive) == 0)
                    FColumns[i][parent.entry] = AttributeOf(attrs, FFields[i].attribute);
        }
    }

    QString FEntry;
    std::vector<XmlField> FFields;
    QStringList FChildren;
    std::vector<QStringList> FColumns;
    std::vector<Frame> FStack;
};
}

QString EmptyXmlMessage()
{
    return QStringLiteral("Пустой XML! Работа прервана!");
}

QByteArray ReadWholeFile(const QString& fileName, qint64 maxBytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Не удаётся открыть файл \"%1\". %2").arg(fileName, f.errorString()));
    if (f.size() > maxBytes)
        throw AppError(QStringLiteral("Файл \"%1\" слишком велик").arg(fileName));
    return f.readAll();
}

std::vector<QStringList> ParseXmlList(const QByteArray& data, const QString& entry,
                                      const std::vector<XmlField>& fields)
{
    return ListParser(entry, fields).Parse(data);
}

std::vector<QStringList> ReadXmlList(const QString& fileName, const QString& entry,
                                     const std::vector<XmlField>& fields)
{
    return ParseXmlList(ReadWholeFile(fileName), entry, fields);
}
