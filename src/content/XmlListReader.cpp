#include "XmlListReader.h"

#include "platform/AppError.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace {
constexpr int MaxDepth = 256;
constexpr size_t MaxFields = 64;    // bits of a set of fields
constexpr size_t MaxChildren = 32;  // bits of Frame::taken
constexpr qsizetype ShortValue = 16;
constexpr qsizetype AlignWindow = 8;

// Whether the UTF-8 bytes v[0..n) spell `s`. ASCII is compared in place, eight characters at a
// time where SSE2 is there; from the first other byte on, Qt compares.
bool SameText(const char* v, qsizetype n, const QString& s)
{
    const qsizetype m = s.size();
    if (m > n)  // every UTF-16 unit takes at least one UTF-8 byte
        return false;
    const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
    qsizetype i = 0;
#ifdef __SSE2__
    for (; i + 8 <= m; i += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i));
        if (_mm_movemask_epi8(bytes) & 0xff)
            break;  // not ASCII: the rest goes to Qt
        const __m128i wide = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, units)) != 0xffff)
            return false;
    }
#endif
    for (; i < m; ++i) {
        const uchar c = uchar(v[i]);
        if (c >= 0x80)
            return QtPrivate::compareStrings(QUtf8StringView(v + i, n - i), QStringView(u + i, m - i)) == 0;
        if (c != u[i])
            return false;
    }
    return m == n;
}

// Parses with libxml2's SAX2 interface: the document is read once, straight from the bytes, and
// only the attribute values that end up in a column are looked at. A DTD stops the parse as soon
// as it is announced, so no entity declaration is ever read.
//
// Most values of a refreshed list are the ones the list already holds: each value is first
// compared, as bytes, with the matching entry of the previous reading and then with the entry
// before; only a value found nowhere becomes a new QString.
class ListParser {
public:
    ListParser(const QString& entry, const std::vector<XmlField>& fields, const XmlColumns& previous)
        : FEntry(entry.toUtf8())
        , FColumns(fields.size())
    {
        if (fields.size() > MaxFields)
            throw AppError(QStringLiteral("XML: слишком много полей"));
        FOwnerFields.emplace_back();  // owner 0: the entry element itself
        for (size_t i = 0; i < fields.size(); ++i) {
            const int owner = fields[i].child.isEmpty() ? 0 : 1 + Index(FChildren, fields[i].child.toUtf8());
            if (owner >= int(FOwnerFields.size()))
                FOwnerFields.emplace_back();
            FOwnerFields[owner].push_back({ Index(FAttrs, fields[i].attribute.toUtf8()), int(i) });
        }
        if (FChildren.size() > MaxChildren)
            throw AppError(QStringLiteral("XML: слишком много полей"));
        FEmpty = QString(QLatin1String(""));
        FNames.reserve(MaxNames);
        const bool usable = previous.size() == fields.size()
            && std::all_of(previous.begin(), previous.end(), [](const QStringList* c) { return c != nullptr; });
        if (usable && !fields.empty()) {
            FPrevious = previous;
            for (QStringList& c : FColumns)
                c.reserve(previous[0]->size() + 64);
        }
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
        // A declaration that slips past the DTD check (a DOCTYPE whose name does not parse) makes
        // libxml2 build a document to hold it, which the context does not free.
        if (ctxt->myDoc) {
            xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
        }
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
        qsizetype previous = -1;    // the entry of the previous reading it is compared with
        unsigned taken = 0;         // bit c: the first child of name c was read already
    };

    // What a name means here. libxml2 hands element and attribute names out of the parser's
    // dictionary (its own SAX2 tree builder keeps them as they come), so within one parse a name
    // always comes back as the same pointer: the meaning is worked out once per pointer.
    struct NameInfo {
        const xmlChar* name = nullptr;
        bool entry = false;
        int child = -1;  // index into FChildren
        int attr = -1;   // index into FAttrs
    };
    static constexpr size_t MaxNames = 64;

    // The index of `name` in `names` (compared without case), added when new.
    static int Index(std::vector<QByteArray>& names, const QByteArray& name)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        names.push_back(name);
        return int(names.size() - 1);
    }

    static bool Is(const xmlChar* name, const QByteArray& wanted)
    {
        return xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(wanted.constData())) == 0;
    }

    static int Find(const std::vector<QByteArray>& names, const xmlChar* name)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (Is(name, names[i]))
                return int(i);
        return -1;
    }

    const NameInfo& Info(const xmlChar* name)
    {
        for (const NameInfo& n : FNames)
            if (n.name == name)
                return n;
        NameInfo& n = FNames.size() < MaxNames ? FNames.emplace_back() : FSpareName;
        n.name = name;
        n.entry = Is(name, FEntry);
        n.child = Find(FChildren, name);
        n.attr = Find(FAttrs, name);
        return n;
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
            const NameInfo& n = p->Info(name);
            const bool entry = n.entry;
            const int child = n.child;  // `n` may be reused while the attributes are read
            Frame& parent = p->FStack.back();
            if (parent.entry >= 0 && child >= 0 && !(parent.taken & (1u << child))) {
                parent.taken |= 1u << child;
                p->Take(1 + child, parent, attrs, count);
            }
            if (entry)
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
        f.previous = FLastMatched + 1;
        for (QStringList& c : FColumns)
            c.append(FEmpty);
        Take(0, f, attrs, count);
        return f;
    }

    // Stores the fields that belong to `owner` (0: the entry, c + 1: its child c) from the
    // attributes of that element; the first attribute of a name wins, a missing one stays "".
    // attrs: count x (localname, prefix, URI, value, end)
    void Take(int owner, Frame& frame, const xmlChar** attrs, int count)
    {
        if (owner >= int(FOwnerFields.size()) || FOwnerFields[owner].empty())
            return;
        const std::vector<OwnedField>& wanted = FOwnerFields[owner];
        quint64 done = 0;
        for (int a = 0; a < count; ++a) {
            const int attr = Info(attrs[5 * a]).attr;
            if (attr < 0)
                continue;
            const char* v = reinterpret_cast<const char*>(attrs[5 * a + 3]);
            const qsizetype n = reinterpret_cast<const char*>(attrs[5 * a + 4]) - v;
            for (size_t k = 0; k < wanted.size(); ++k) {
                if (wanted[k].attr != attr || (done & (quint64(1) << k)))
                    continue;
                done |= quint64(1) << k;
                if (n > 0)
                    FColumns[wanted[k].field][frame.entry] = Value(wanted[k].field, frame, v, n);
            }
        }
    }

    // The string for value v[0..n) of `field` in the entry of `frame`.
    QString Value(int field, Frame& frame, const char* v, qsizetype n)
    {
        if (!FPrevious.empty()) {
            const QStringList& before = *FPrevious[field];
            // The first field (the source address) tells which earlier entry this one is: the
            // one after the last entry found, or one a few further on (entries were removed).
            if (field == 0) {
                const qsizetype from = FLastMatched + 1;
                const qsizetype to = std::min(from + AlignWindow, before.size());
                for (qsizetype k = from; k < to; ++k)
                    if (SameText(v, n, before[k])) {
                        frame.previous = FLastMatched = k;
                        return before[k];
                    }
            } else if (frame.previous < before.size() && SameText(v, n, before[frame.previous])) {
                return before[frame.previous];
            }
        }
        const QStringList& column = FColumns[field];
        if (frame.entry > 0 && SameText(v, n, column[frame.entry - 1]))
            return column[frame.entry - 1];
        if (n > ShortValue)
            return QString::fromUtf8(v, n);
        // Short values (durations, hours, genres) repeat all over a list: one string each.
        uint h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ uchar(v[i])) * 16777619u;
        QString& slot = FShort[(h ^ (h >> 16)) % FShort.size()];
        if (slot.isNull() || !SameText(v, n, slot))
            slot = QString::fromUtf8(v, n);
        return slot;
    }

    struct OwnedField {
        int attr;   // index into FAttrs
        int field;  // index into the columns
    };

    QByteArray FEntry;
    std::vector<QByteArray> FChildren;                 // distinct child names
    std::vector<QByteArray> FAttrs;                    // distinct attribute names
    std::vector<std::vector<OwnedField>> FOwnerFields; // per owner: the fields it carries
    std::vector<NameInfo> FNames;                      // meanings of the names met so far
    NameInfo FSpareName;
    std::vector<QStringList> FColumns;
    XmlColumns FPrevious;               // the previous reading's columns, or empty
    qsizetype FLastMatched = -1;        // the last entry of FPrevious found again
    std::array<QString, 256> FShort;    // short values read so far, by hash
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
                                      const std::vector<XmlField>& fields, const XmlColumns& previous)
{
    return ListParser(entry, fields, previous).Parse(data.constData(), data.size());
}

// The file is mapped, not copied: the parser reads the bytes where they lie.
std::vector<QStringList> ReadXmlList(const QString& fileName, const QString& entry,
                                     const std::vector<XmlField>& fields, const XmlColumns& previous)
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
            return ListParser(entry, fields, previous).Parse(reinterpret_cast<const char*>(map), size);
    }
    return ParseXmlList(ReadWholeFile(fileName, MaxBytes), entry, fields, previous);
}
