/*
 * Serves one client socket of the demo site. Request heads are read from Pending and handled one
 * at a time; Busy holds back further heads until the current answer ends. Each answer is chosen
 * from control paths, fault settings, redirects, files with ranges, stations or fixed bodies, and
 * its head is written at once. Pump then feeds the body from a BodySource whenever the socket
 * drains or the Wait timer fires. EndResponse either closes the socket or clears the faults and
 * goes on with requests that were pipelined meanwhile.
 */
#include "HttpConnection.h"

#include "HttpUtil.h"
#include "SiteServer.h"

#include <QFileInfo>
#include <QTcpSocket>
#include <algorithm>
#include <zlib.h>

namespace {
// Largest request head accepted, and also the most unread input allowed while an answer is in
// progress.
constexpr int MaxHeadBytes = 64 * 1024;
constexpr qint64 HighWater = 256 * 1024;    // bytes queued in the socket before we wait
// Default body piece per write when no drip is set.
constexpr qint64 Piece = 64 * 1024;

// What a misconfigured site or a captive portal answers with 200.
const QByteArray MaintenancePage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Технические работы</title></head>\n"
    "<body><h1>Сайт временно недоступен</h1><p>Зайдите позже.<br></p></body></html>\n";

// windowBits of 15 + 16 makes zlib write a gzip wrapper. The whole input is compressed in one
// Z_FINISH call into a buffer sized by deflateBound. An init failure returns an empty array.
QByteArray Gzip(const QByteArray& data)
{
    z_stream z {};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return out;
}
}

// The socket is the parent, so this object is destroyed with it. The socket deletes itself on
// disconnect, or on an error that leaves it unconnected.
HttpConnection::HttpConnection(QTcpSocket* socket, SiteServer* server)
    : QObject(socket), Socket(socket), Server(server)
{
    Wait.setSingleShot(true);
    connect(&Wait, &QTimer::timeout, this, &HttpConnection::Pump);
    connect(Socket, &QTcpSocket::readyRead, this, &HttpConnection::ReadRequests);
    // While Wait is running, a drip or paced stream is waiting for its next turn, so written bytes
    // must not speed it up.
    connect(Socket, &QTcpSocket::bytesWritten, this, [this] {
        if (!Wait.isActive())
            Pump();
    });
    connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
    connect(Socket, &QTcpSocket::errorOccurred, Socket, [this] {
        if (Socket->state() != QAbstractSocket::ConnectedState)
            Socket->deleteLater();
    });
    // Handles any input that arrived before the readyRead connection was made.
    ReadRequests();
}

void HttpConnection::ReadRequests()
{
    Pending += Socket->readAll();
    // Input piling up beyond the head limit while an answer is in progress ends the connection
    // without a reply.
    if (Pending.size() > MaxHeadBytes && (Busy || Closing)) {
        Pending.clear();   // a client that talks over its own answer is not listened to
        Socket->abort();
        return;
    }
    // Pipelined requests are handled in turn. The loop stops as soon as an answer stays in
    // progress and sets Busy.
    while (!Busy && !Closing) {
        const int end = Pending.indexOf("\r\n\r\n");
        if (end < 0) {
            if (Pending.size() > MaxHeadBytes) {
                Pending.clear();
                Simple({"GET", "", "", "", "HTTP/1.0", {}}, 400, "request head too large\n");
            }
            return;
        }
        const QByteArray head = Pending.left(end);
        Pending.remove(0, end + 4);
        Request r;
        if (!HttpUtil::ParseRequestHead(head, r)) {
            Simple({"GET", "", "", "", "HTTP/1.0", {}}, 400, "bad request\n");
            return;
        }
        // Request bodies are not used by the site; skip one that is announced.
        const qint64 bodyLength = r.headers.value("content-length").toLongLong();
        Pending.remove(0, int(qMin<qint64>(bodyLength, Pending.size())));
        Handle(r);
    }
}

void HttpConnection::Handle(const Request& r)
{
    Busy = true;
    // Server-side faults are taken first, then the URL's /fault/ items override them for this
    // request only.
    const auto [items, path] = SplitFaultPrefix(r.path);
    Faults = Server->TakeFaults(r.method, r.target, path, r.headers.value("range"));
    FaultPlan fromUrl;
    fromUrl.Parse(items);
    Faults.Merge(fromUrl);
    // Busy stays set, so no later request on this connection is ever read.
    if (Faults.hang)
        return;   // never answered; the client gives up
    if (Faults.delayMs > 0) {
        // A structured binding cannot be captured by clang 14: copy it.
        QTimer::singleShot(Faults.delayMs, this, [this, r, path = QByteArray(path)] { Answer(r, path); });
        return;
    }
    Answer(r, path);
}

void HttpConnection::Answer(const Request& r, const QByteArray& path)
{
    // Control paths are checked before the down state, so the site can be controlled while it
    // refuses other requests.
    if (r.method != "GET" && r.method != "HEAD")
        return Simple(r, 405, "only GET and HEAD\n");
    if (path.startsWith("/control/")) {
        Socket->setProperty("control", true);
        const auto [status, text] = Server->Control(path, r.query);
        return Simple(r, status, text);
    }
    // While the site is down every other request is cut off with no reply at all.
    if (Server->IsDown()) {
        Server->AddLog("cut off: the site is down");
        Socket->abort();
        return;
    }
    if (Faults.status)
        return Simple(r, Faults.status, "<html><body><h1>" + QByteArray::number(Faults.status) + ' '
                                           + HttpUtil::StatusText(Faults.status) + "</h1></body></html>\n");
    if (!Faults.location.isEmpty())
        return Redirect(r, Faults.location);
    // Each hop lowers the remaining count. Example: redirect=3 on /a?q points to
    // /fault/redirect=2/a?q, then to /fault/redirect=1/a?q, then to /a?q.
    if (Faults.redirects > 0) {
        const QByteArray rest = Faults.redirects > 1 ? "/fault/redirect=" + QByteArray::number(Faults.redirects - 1) : "";
        return Redirect(r, rest + path + (r.query.isEmpty() ? "" : "?" + r.query));
    }
    // An empty local path means the request leaves the site root, which is answered with 403.
    const QString local = HttpUtil::LocalPath(Server->Root(), QByteArray::fromPercentEncoding(path));
    if (local.isEmpty())
        return Simple(r, 403, "outside the site\n");
    QFileInfo info(local);
    // A directory is served as its index.html, but the station check and the content types below
    // still use the requested path.
    if (info.isDir())
        info.setFile(local + "/index.html");
    if (QFileInfo(local + ".icy").isFile())
        return AnswerStation(r, local, local + ".icy");
    // Endless, empty and HTML-page bodies are served before the existence check, so they answer
    // even for a missing file.
    if (Faults.endless)
        return Respond(r, 200, {"Content-Type: " + HttpUtil::ContentTypeFor(local)},
                       std::make_unique<EndlessBody>(), -1, false);
    if (Faults.emptyBody)
        return Respond(r, 200, {"Content-Type: " + HttpUtil::ContentTypeFor(local)},
                       std::make_unique<BytesBody>(""), 0, true);
    if (Faults.htmlPage)
        return Respond(r, 200, {"Content-Type: text/html; charset=utf-8"},
                       std::make_unique<BytesBody>(MaintenancePage), MaintenancePage.size(), true);
    if (!info.isFile())
        return Simple(r, 404, "<html><body><h1>404 Not Found</h1></body></html>\n");
    if (Faults.gzip) {
        QFile f(info.filePath());
        // Compresses at most the first 64 MiB of the file; an unreadable file gives the gzip of
        // nothing.
        const QByteArray packed = Gzip(f.open(QIODevice::ReadOnly) ? f.read(64 << 20) : QByteArray());
        return Respond(r, 200, {"Content-Type: " + HttpUtil::ContentTypeFor(local), "Content-Encoding: gzip"},
                       std::make_unique<BytesBody>(packed), packed.size(), true);
    }
    AnswerFile(r, info.filePath());
}

void HttpConnection::AnswerFile(const Request& r, const QString& local)
{
    auto file = std::make_unique<QFile>(local);
    if (!file->open(QIODevice::ReadOnly))
        return Simple(r, 403, "cannot read\n");
    const qint64 size = file->size();
    QList<QByteArray> headers = {"Content-Type: " + HttpUtil::ContentTypeFor(local), "Accept-Ranges: bytes"};
    // Example: a 1000-byte file asked for bytes 100-199 gets 206, length 100 and "Content-Range:
    // bytes 100-199/1000". Without a range header the whole file goes out with 200.
    const HttpUtil::ByteRange range = HttpUtil::ParseRange(r.headers.value("range"), size);
    if (range.kind == HttpUtil::ByteRange::Unsatisfiable) {
        headers.append("Content-Range: bytes */" + QByteArray::number(size));
        // An unsatisfiable range gets 416 with no body and the full size in Content-Range.
        return Respond(r, 416, headers, std::make_unique<BytesBody>(""), 0, true);
    }
    qint64 first = 0, length = size;
    int status = 200;
    if (range.kind == HttpUtil::ByteRange::Satisfiable) {
        status = 206;
        first = range.first;
        length = range.last - range.first + 1;
        headers.append("Content-Range: bytes " + QByteArray::number(range.first) + '-'
                       + QByteArray::number(range.last) + '/' + QByteArray::number(size));
    }
    Respond(r, status, headers, std::make_unique<FileBody>(std::move(file), first, length), length, true);
}

void HttpConnection::AnswerStation(const Request& r, const QString& local, const QString& stationFile)
{
    QFile def(stationFile);
    if (!def.open(QIODevice::ReadOnly))
        return Simple(r, 403, "cannot read\n");
    // The station definition is read up to 1 MiB, and a metaint fault overrides its metadata
    // interval.
    IcyStation station = IcyStation::Parse(def.read(1 << 20));
    if (Faults.metaint >= 0)
        station.metaint = Faults.metaint;
    // Without an audio entry the requested file itself is the audio; otherwise the entry is
    // resolved inside the site root.
    const QString audioPath = station.audio.isEmpty()
        ? local : HttpUtil::LocalPath(Server->Root(), station.audio.toUtf8());
    QFile audioFile(audioPath);
    if (audioPath.isEmpty() || !audioFile.open(QIODevice::ReadOnly))
        return Simple(r, 404, "station audio missing\n");
    const QByteArray audio = audioFile.read(64 << 20);
    // In-stream metadata and the icy-metaint header are used only when the client sends
    // icy-metadata: 1.
    const bool withMeta = r.headers.value("icy-metadata").trimmed() == "1";
    IcyStream stream(station, audio, withMeta);
    stream.SetFaults(Faults.badMeta, Faults.unterminatedMeta);
    QList<QByteArray> headers = {"Content-Type: audio/mpeg", "icy-name: " + station.name,
                                 "icy-genre: " + station.genre, "icy-br: " + QByteArray::number(station.bitrateKbps),
                                 "icy-pub: 0", "Cache-Control: no-cache"};
    if (withMeta)
        headers.append("icy-metaint: " + QByteArray::number(station.metaint));
    const qint64 bps = station.BytesPerSecond();
    // The burst lets the first burstSec seconds of audio go out at once. After that, IcyBody paces
    // the stream at the station's rate.
    auto body = std::make_unique<IcyBody>(std::move(stream), bps, qint64(station.burstSec * double(bps)));
    // A station has no length and no keep-alive, so it runs until the client disconnects. The
    // icystatus fault swaps in the "ICY 200 OK" status line.
    Respond(r, 200, headers, std::move(body), -1, false, Faults.icyStatusLine ? "ICY 200 OK" : "HTTP/1.0 200 OK");
}

void HttpConnection::Redirect(const Request& r, const QByteArray& location)
{
    QByteArray absolute = location;
    if (location.startsWith('/')) {
        const QByteArray host = r.headers.value("host", "127.0.0.1:" + QByteArray::number(Server->serverPort()));
        absolute = "http://" + host + location;
    }
    Respond(r, 302, {"Location: " + absolute, "Content-Type: text/plain"},
            std::make_unique<BytesBody>("moved\n"), 6, true);
}

void HttpConnection::Simple(const Request& r, int status, const QByteArray& text)
{
    // Texts starting with <html> are sent as HTML. Error statuses, 400 and above, never keep the
    // connection open.
    const QByteArray type = text.startsWith("<html>") ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
    Respond(r, status, {"Content-Type: " + type}, std::make_unique<BytesBody>(text), text.size(), status < 400);
}

void HttpConnection::Respond(const Request& r, int status, QList<QByteArray> headers,
                             std::unique_ptr<BodySource> body, qint64 length, bool keepAlive, QByteArray statusLine)
{
    // HTTP/1.1 keeps the connection unless the client sends close; HTTP/1.0 keeps it only when the
    // client asks for keep-alive. Unknown lengths and every length or framing fault also force a
    // close.
    const bool http11 = r.version == "HTTP/1.1";
    const QByteArray connection = r.headers.value("connection").toLower();
    // A wrong length leaves the connection unusable: it is closed after the body.
    const bool badFraming = Faults.lengthPlus || Faults.lengthMinus || Faults.twoLengths;
    KeepAlive = keepAlive && length >= 0 && !Faults.noLength && !Faults.endless && !badFraming
        && (http11 ? connection != "close" : connection == "keep-alive");
    // A type fault replaces every Content-Type header the answer had.
    if (!Faults.contentType.isEmpty()) {
        headers.removeIf([](const QByteArray& h) { return h.startsWith("Content-Type:"); });
        headers.append("Content-Type: " + Faults.contentType);
    }
    if (length >= 0 && !Faults.noLength) {
        // Example: length 6 with lenplus=10 announces 16. lenminus larger than the length
        // announces 0, and twolen adds a second header with 17.
        const qint64 announced = std::max<qint64>(0, length + Faults.lengthPlus - Faults.lengthMinus);
        headers.append("Content-Length: " + QByteArray::number(announced));
        if (Faults.twoLengths)
            headers.append("Content-Length: " + QByteArray::number(announced + 1));
    }
    headers.append(KeepAlive ? "Connection: keep-alive" : "Connection: close");
    headers.append("Server: orvanta-demo-site");
    if (statusLine.isEmpty())
        statusLine = (http11 ? "HTTP/1.1 " : "HTTP/1.0 ") + QByteArray::number(status) + ' ' + HttpUtil::StatusText(status);
    Socket->write(statusLine + "\r\n" + headers.join("\r\n") + "\r\n\r\n");
    // A HEAD request gets the same headers but no body, and its response ends at once.
    Body = r.method == "HEAD" ? nullptr : std::move(body);
    BodySent = 0;
    Stalled = false;
    if (!Body)
        return EndResponse();
    Pump();
}

void HttpConnection::Pump()
{
    while (Body && !Stalled && Socket->bytesToWrite() < HighWater) {
        // Each piece is capped so the body stops exactly at the drop or stall offset. Example:
        // drop=1000 after 960 bytes sent allows 40 more; at the next turn want is 0 and the
        // connection drops.
        qint64 want = Faults.dripMs ? Faults.dripBytes : Piece;
        if (Faults.dropAfter >= 0)
            want = qMin(want, Faults.dropAfter - BodySent);
        if (Faults.stallAfter >= 0)
            want = qMin(want, Faults.stallAfter - BodySent);
        if (want <= 0) {
            // A drop closes the connection once queued bytes are sent; a stall keeps it open and
            // silent, and Stalled stops further pumping until a new response.
            if (Faults.dropAfter >= 0 && BodySent >= Faults.dropAfter) {
                Body.reset();
                Closing = true;
                Socket->disconnectFromHost();   // after what is queued has gone out
            } else {
                Stalled = true;                  // the connection stays open, silent
            }
            return;
        }
        const QByteArray part = Body->Read(want);
        // An empty read ends the response only when the source is exhausted.
        if (part.isEmpty()) {
            if (Body->AtEnd())
                return EndResponse();
            Wait.start(40);                      // a paced stream: more is ready shortly
            return;
        }
        Socket->write(part);
        BodySent += part.size();
        // With a drip, only one chunk is written per timer period, so drip=20,chunk=2000 sends
        // 2000 bytes every 20 ms.
        if (Faults.dripMs) {
            Wait.start(Faults.dripMs);
            return;
        }
    }
}

// Clears Busy so the next request can be read. A connection that is not kept alive starts closing
// and reads nothing more.
void HttpConnection::EndResponse()
{
    Body.reset();
    Busy = false;
    if (!KeepAlive) {
        Closing = true;
        Socket->disconnectFromHost();
        return;
    }
    // Faults apply to one response only; the next request starts from its own plan.
    Faults = {};
    // Heads that arrived during the answer are read from a zero-delay timer rather than from
    // inside this call.
    if (!Pending.isEmpty())
        QTimer::singleShot(0, this, &HttpConnection::ReadRequests);
}
