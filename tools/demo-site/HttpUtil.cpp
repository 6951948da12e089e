/*
 * Parses an HTTP request head into a Request, names the Content-Type of a file by its extension
 * and the reason phrase of a status code, turns a Range header into one inclusive byte span, and
 * maps a decoded request path to a file path under the content root. The functions keep no state
 * and do not call one another; the only shared data is the static extension table.
 */
#include "HttpUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace HttpUtil {

QByteArray ContentTypeFor(const QString& fileName)
{
    static const QHash<QString, QByteArray> types = {
        {"xml", "text/xml; charset=utf-8"}, {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"}, {"txt", "text/plain; charset=utf-8"},
        {"css", "text/css"}, {"ini", "text/plain; charset=utf-8"},
        {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"oga", "audio/ogg"}, {"opus", "audio/ogg"},
        {"flac", "audio/flac"}, {"wav", "audio/wav"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
        {"mod", "audio/x-mod"}, {"xm", "audio/x-xm"}, {"it", "audio/x-it"}, {"s3m", "audio/x-s3m"},
        {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"bmp", "image/bmp"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
        {"p7s", "application/pkcs7-signature"}, {"pem", "application/x-pem-file"},
        {"json", "application/json"},
    };
    // The suffix after the last dot is lower-cased, so "Song.MP3" gives audio/mpeg and "a.tar.gz"
    // is looked up as "gz"; a name without a dot has an empty suffix and gets
    // application/octet-stream.
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

QByteArray StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A code not listed still gets a non-empty phrase.
    default: return "Status";
    }
}

ByteRange ParseRange(const QByteArray& header, qint64 size)
{
    ByteRange r;
    const QByteArray h = header.trimmed();
    // A list of ranges is refused as a whole and gives None, not just its first range.
    if (!h.startsWith("bytes=") || h.contains(','))
        return r;
    const QByteArray spec = h.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    if (dash < 0)
        return r;
    const QByteArray a = spec.left(dash).trimmed(), b = spec.mid(dash + 1).trimmed();
    bool okA = false, okB = false;
    const qint64 first = a.toLongLong(&okA), last = b.toLongLong(&okB);
    // Example: "bytes=-500" on 1200 bytes gives 700..1199; "bytes=-5000" clamps first to 0 and
    // gives 0..1199.
    if (a.isEmpty()) {                       // suffix: the last `last` bytes
        if (!okB || last < 0)
            return r;
        // "-0" asks for no bytes, and an empty body has no last byte, so both give Unsatisfiable
        // (416) rather than None.
        if (last == 0 || size == 0)
            return {ByteRange::Unsatisfiable};
        return {ByteRange::Satisfiable, qMax<qint64>(0, size - last), size - 1};
    }
    // "bytes=5-2" or a non-number is malformed and gives None, so the whole body is sent.
    if (!okA || first < 0 || (!b.isEmpty() && (!okB || last < first)))
        return r;
    // "bytes=100-" on 1200 bytes gives 100..1199, "bytes=100-9999" clamps last to 1199, and
    // "bytes=1200-" is Unsatisfiable.
    if (first >= size)
        return {ByteRange::Unsatisfiable};
    return {ByteRange::Satisfiable, first, b.isEmpty() ? size - 1 : qMin(last, size - 1)};
}

QString LocalPath(const QString& root, const QByteArray& decodedPath)
{
    const QString path = QString::fromUtf8(decodedPath);
    // A NUL or a backslash refuses the path outright; the empty result is the refusal.
    if (path.contains(QChar(0)) || path.contains('\\'))
        return {};
    // cleanPath of an absolute path cannot climb above "/", so the result stays under root.
    const QString clean = QDir::cleanPath('/' + path);
    // The root is compared with canonical paths below, so it must itself be canonical, as
    // SiteServer's RootDir is.
    const QString local = root + clean;
    const QFileInfo info(local);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so the check runs only when the file exists;
    // a missing path is returned as it stands.
    if (info.exists() && canonical != root && !canonical.startsWith(root + '/'))
        return {};   // a link that leads out of the content folder
    return local;
}
}

bool HttpUtil::ParseRequestHead(const QByteArray& head, Request& r)
{
    const QList<QByteArray> lines = head.split('\n');
    // split always yields at least one element, and trimmed drops the \r of CRLF. A double space
    // makes an empty field and fails the count of three.
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/"))
        return false;
    r.method = first[0];
    r.target = first[1];
    r.version = first[2];
    QByteArray t = r.target;
    if (t.startsWith("http://")) {               // absolute form
        const int slash = t.indexOf('/', 7);
        t = slash < 0 ? QByteArray("/") : t.mid(slash);
    }
    if (!t.startsWith('/'))
        return false;
    const int q = t.indexOf('?');
    r.path = q < 0 ? t : t.left(q);
    r.query = q < 0 ? QByteArray() : t.mid(q + 1);
    // Lines without a colon, or starting with one, are skipped; a repeated header name keeps only
    // its last value, since insert replaces.
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return true;
}
