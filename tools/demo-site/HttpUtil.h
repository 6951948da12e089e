#pragma once
// Small pieces of HTTP for the demo site.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace HttpUtil {
struct Request {
    QByteArray method, target, path, query, version;
    QHash<QByteArray, QByteArray> headers;   // names in lower case
};
// The request line and header fields of a head (without the blank line). False when the request
// line is not "METHOD TARGET HTTP/x" or the target is neither a path nor an absolute http URL.
bool ParseRequestHead(const QByteArray& head, Request& r);

// Content-Type for a file name, by its extension; application/octet-stream when unknown.
QByteArray ContentTypeFor(const QString& fileName);
// "OK", "Not Found", … for a status code.
QByteArray StatusText(int status);

struct ByteRange {
    enum Kind { None, Satisfiable, Unsatisfiable } kind = None;
    qint64 first = 0;
    qint64 last = 0;   // inclusive
};
// A "Range: bytes=…" header against a body of `size` bytes. Several ranges, other units and
// malformed headers give None (the whole body is sent), as HTTP allows.
ByteRange ParseRange(const QByteArray& header, qint64 size);

// The file under `root` that an already percent-decoded request path names, or "" when the
// path would leave `root`. The file need not exist.
QString LocalPath(const QString& root, const QByteArray& decodedPath);
}
