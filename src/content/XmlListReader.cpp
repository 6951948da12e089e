#include "XmlListReader.h"

#include "platform/AppError.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <mutex>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace {
constexpr int MaxDepth = 256;

// Parses with libxml2's SAX2 interface: the document is read once, straight from the bytes, and
// only the attribute values that end up in a column become QStrings. A DTD stops the parse as
// soon as it is announced, so no entity declaration is ever read.
class ListParser {
public:
    ListParser(const QString& entry, const std::vector<XmlField>& fields)
        : FEntry(entry.toUtf8())
        , FColumns(fields.size())
    {
        for (const XmlField& f : fields) {
            const QByteArray child = f.child.toUtf8();
            int c = -1;
            for (size_t i = 0; i < FChildren.size(); ++i)
                if (FChildren[i].compare(child, Qt::CaseInsensitive) == 0)
                    c = int(i);
            if (!child.isEmpty() && c < 0) {
                c = int(FChildren.size());
                FChildren.push_back(child);
            }
            FFieldChild.push_back(c);
            FFieldAttr.push_back(f.attribute.toUtf8());
        }
        FEmpty = QString(QLatin1String(""));
    }

    std::vector<QStringList> Parse(const char* data, qsizetype size)
    {
        static std::once_flag init;
        std::call_once(init, [] { xmlInitParser(); });
        xmlSAXHandler sax {};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &ListParser::Start;
        sax.endElementNs = &ListParser::End;
        sax.internalSubset = &ListParser::Dtd;
        sax.serror = &ListParser::Error;
        if (size > std::numeric_limits<int>::max())
            throw AppError(QStringLiteral("XML: документ слишком велик"));
        xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data, int(size));
        if (!ctxt)
            throw AppError(size == 0 ? EmptyXmlMessage() : QStringLiteral("XML: недостаточно памяти"));
        FCtxt = ctxt;
        auto* handler = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
        if (!handler) {
            xmlFreeParserCtxt(ctxt);
            throw AppError(QStringLiteral("XML: недостаточно памяти"));
        }
        *handler = sax;
        xmlFree(ctxt->sax);
        ctxt->sax = handler;
        ctxt->userData = this;
        // NOENT makes the values carry '&' itself rather than "&#38;"; with the DTD refused before
        // any declaration is read, only the predefined entities and character references exist.
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOCDATA | XML_PARSE_COMPACT);
        xmlParseDocument(ctxt);
        const bool wellFormed = ctxt->wellFormed && !FStopped;
        const int code = ctxt->errNo;
        xmlFreeParserCtxt(ctxt);
        if (!FFailure.isEmpty())
            throw AppError(FFailure);
        if (!FHaveRoot && (wellFormed || code == XML_ERR_DOCUMENT_EMPTY || code == XML_ERR_DOCUMENT_END))
            throw AppError(EmptyXmlMessage());
        if (!wellFormed)
            throw AppError(FError.isEmpty() ? QStringLiteral("XML: документ повреждён") : FError);
        if (!FHaveRoot)
            throw AppError(EmptyXmlMessage());
        return std::move(FColumns);
    }

private:
    struct Frame {
        int entry = -1;             // index of the entry this element opened, or -1
        unsigned taken = 0;         // bit c: the first child of name c was read already
    };

    static bool Is(const xmlChar* name, const QByteArray& wanted)
    {
        return xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(wanted.constData())) == 0;
    }

    // attrs: nb_attributes x (localname, prefix, URI, value, end)
    QString Attribute(const xmlChar** attrs, int count, const QByteArray& name) const
    {
        for (int i = 0; i < count; ++i)
            if (Is(attrs[5 * i], name)) {
                const char* v = reinterpret_cast<const char*>(attrs[5 * i + 3]);
                const char* end = reinterpret_cast<const char*>(attrs[5 * i + 4]);
                return v == end ? FEmpty : QString::fromUtf8(v, end - v);
            }
        return FEmpty;
    }

    void Fail(const QString& message)
    {
        if (FFailure.isEmpty())
            FFailure = message;
        FStopped = true;
        xmlStopParser(FCtxt);
    }

    static void Start(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int count,
                      int, const xmlChar** attrs)
    {
        auto* p = static_cast<ListParser*>(self);
        // Real lists nest a few levels; a pathological depth is refused before it costs time.
        if (p->FStack.size() >= size_t(MaxDepth))
            return p->Fail(QStringLiteral("XML: слишком глубокая вложенность элементов"));
        Frame frame;
        if (p->FHaveRoot) {
            Frame& parent = p->FStack.back();
            if (parent.entry >= 0)
                p->TakeChild(parent, name, attrs, count);
            if (Is(name, p->FEntry))
                frame = p->NewEntry(attrs, count);
        }
        p->FHaveRoot = true;
        p->FStack.push_back(frame);
    }

    static void End(void* self, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        auto* p = static_cast<ListParser*>(self);
        if (!p->FStack.empty())
            p->FStack.pop_back();
    }

    static void Dtd(void* self, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        static_cast<ListParser*>(self)->Fail(QStringLiteral("XML: объявление DTD не допускается"));
    }

    static void Error(void* self, xmlError* e)
    {
        auto* p = static_cast<ListParser*>(self);
        if (!e || e->level < XML_ERR_ERROR || !p->FError.isEmpty())
            return;
        p->FError = QStringLiteral("XML: %1 (строка %2, позиция %3)")
                        .arg(QString::fromUtf8(e->message).trimmed())
                        .arg(e->line)
                        .arg(e->int2);
    }

    Frame NewEntry(const xmlChar** attrs, int count)
    {
        Frame f;
        f.entry = int(FColumns.empty() ? 0 : FColumns[0].size());
        for (size_t i = 0; i < FColumns.size(); ++i)
            FColumns[i].append(FFieldChild[i] < 0 ? Attribute(attrs, count, FFieldAttr[i]) : FEmpty);
        return f;
    }

    void TakeChild(Frame& parent, const xmlChar* name, const xmlChar** attrs, int count)
    {
        for (size_t c = 0; c < FChildren.size(); ++c) {
            if ((parent.taken & (1u << c)) || !Is(name, FChildren[c]))
                continue;
            parent.taken |= 1u << c;
            for (size_t i = 0; i < FColumns.size(); ++i)
                if (FFieldChild[i] == int(c))
                    FColumns[i][parent.entry] = Attribute(attrs, count, FFieldAttr[i]);
        }
    }

    QByteArray FEntry;
    std::vector<QByteArray> FChildren;   // distinct child names (at most 32)
    std::vector<int> FFieldChild;        // per field: index into FChildren, -1 for the entry itself
    std::vector<QByteArray> FFieldAttr;  // per field: the attribute's name
    std::vector<QStringList> FColumns;
    std::vector<Frame> FStack;
    QString FEmpty;
    QString FFailure;   // our own refusal (DTD, depth); wins over the parser's message
    QString FError;     // the parser's first error
    bool FHaveRoot = false;
    bool FStopped = false;
    xmlParserCtxtPtr FCtxt = nullptr;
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
    return ListParser(entry, fields).Parse(data.constData(), data.size());
}

// The file is mapped, not copied: the parser reads the bytes where they lie.
std::vector<QStringList> ReadXmlList(const QString& fileName, const QString& entry,
                                     const std::vector<XmlField>& fields)
{
    constexpr qint64 MaxBytes = 256ll << 20;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Не удаётся открыть файл \"%1\". %2").arg(fileName, f.errorString()));
    const qint64 size = f.size();
    if (size > MaxBytes)
        throw AppError(QStringLiteral("Файл \"%1\" слишком велик").arg(fileName));
    if (size == 0 || !f.isSequential()) {
        if (const uchar* map = size > 0 ? f.map(0, size) : nullptr)
            return ListParser(entry, fields).Parse(reinterpret_cast<const char*>(map), size);
    }
    return ParseXmlList(ReadWholeFile(fileName, MaxBytes), entry, fields);
}
