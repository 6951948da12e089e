// The demo site's reading of a request: the head, the path with its fault prefix, the file it
// names, and the Range header against a body size.
#include "Fuzz.h"

#include "FaultPlan.h"
#include "HttpUtil.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    HttpUtil::Request r;
    if (HttpUtil::ParseRequestHead(bytes, r)) {
        FUZZ_CHECK(r.path.startsWith('/'));
        const auto [items, path] = SplitFaultPrefix(r.path);
        FaultPlan plan;
        plan.Parse(items);
        const QString local = HttpUtil::LocalPath(QStringLiteral("/srv/site"), QByteArray::fromPercentEncoding(path));
        FUZZ_CHECK(local.isEmpty() || local == QStringLiteral("/srv/site") || local.startsWith(QStringLiteral("/srv/site/")));
    }
    for (qint64 bodySize : {qint64(0), qint64(1), qint64(1000), qint64(1) << 40}) {
        const HttpUtil::ByteRange range = HttpUtil::ParseRange(r.headers.value("range", bytes), bodySize);
        if (range.kind == HttpUtil::ByteRange::Satisfiable)
            FUZZ_CHECK(range.first >= 0 && range.first <= range.last && range.last < bodySize);
    }
    return 0;
}
