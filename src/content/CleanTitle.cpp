#include "CleanTitle.h"

#include <QList>

namespace {
bool IsBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E)     // LRE RLE PDF LRO RLO
        || (c >= 0x2066 && c <= 0x2069);    // LRI RLI FSI PDI
}

bool BreaksLine(char32_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85
        || c == 0x2028 || c == 0x2029;
}
}  // namespace

QString CleanTitle(const QString& text, int maxChars)
{
    QList<char32_t> kept;
    kept.reserve(qMin<qsizetype>(text.size(), qsizetype(maxChars) + 1));
    bool spacePending = false;
    // Only the first maxChars + 1 characters are needed to know whether to cut, so an
    // enormous title costs no more than a short one beyond the scan.
    for (qsizetype i = 0; i < text.size() && kept.size() <= maxChars; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            continue;  // half of a pair without its other half
        }
        if (BreaksLine(c) || c == u' ') {
            spacePending = !kept.isEmpty();
            continue;
        }
        if (QChar::category(c) == QChar::Other_Control || IsBidiControl(c))
            continue;
        if (spacePending) {
            kept.append(u' ');
            spacePending = false;
        }
        kept.append(c);
    }
    if (maxChars > 0 && kept.size() > maxChars) {
        kept.resize(maxChars - 1);
        while (!kept.isEmpty() && kept.last() == u' ')
            kept.removeLast();
        kept.append(U'…');
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}
