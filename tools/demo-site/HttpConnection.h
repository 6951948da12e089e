#pragma once
// One client connection of the demo site: reads requests (keep-alive), answers each with a
// file, an ICY station, a control answer or a fault. Owned by its socket; runs on the
// server's thread.
#include "BodySource.h"
#include "FaultPlan.h"
#include "HttpUtil.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <memory>

class QTcpSocket;
class SiteServer;

class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, SiteServer* server);

private:
    using Request = HttpUtil::Request;

    void ReadRequests();
    void Handle(const Request& r);
    void Answer(const Request& r, const QByteArray& path);
    void AnswerStation(const Request& r, const QString& local, const QString& stationFile);
    void AnswerFile(const Request& r, const QString& local);
    void Redirect(const Request& r, const QByteArray& location);
    void Simple(const Request& r, int status, const QByteArray& text);
    // Sends the status line and headers, then the body as the socket drains. `length` -1: the
    // body has no Content-Length and ends with the connection.
    void Respond(const Request& r, int status, QList<QByteArray> headers, std::unique_ptr<BodySource> body,
                 qint64 length, bool keepAlive, QByteArray statusLine = {});
    void Pump();
    void EndResponse();

    QTcpSocket* Socket;
    SiteServer* Server;
    QByteArray Pending;        // bytes received and not yet taken as a request
    bool Busy = false;         // a response is on its way
    FaultPlan Faults;          // of the response on its way
    std::unique_ptr<BodySource> Body;
    qint64 BodySent = 0;
    bool KeepAlive = false;
    bool Stalled = false;
    bool Closing = false;      // the last response ends the connection
    QTimer Wait;               // pace of drip and of streams that have nothing ready yet
};
