#pragma once
// A scripted HTTP/1.0 server on 127.0.0.1 (free port) for the download tests. Runs on the
// test's thread: it answers while the test pumps events (TestEnv::WaitFor).
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

struct LoopbackReply {
    QByteArray head;          // status line and header lines, each ending in CR LF, no blank line
    QByteArray body;
    qint64 sendBytes = -1;    // send only this many body bytes, then: close (drop) or keep open
    bool keepOpen = false;    // with sendBytes: stall with the connection open
    bool endless = false;     // body bytes without end until the peer goes
    bool hang = false;        // never answer

    static LoopbackReply Ok(const QByteArray& body, bool withLength = true)
    {
        LoopbackReply r;
        r.head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n";
        if (withLength)
            r.head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        r.body = body;
        return r;
    }
    static LoopbackReply Status(int code, const QByteArray& extraHead = {},
                                const QByteArray& body = "<html>error page</html>")
    {
        LoopbackReply r;
        r.head = "HTTP/1.0 " + QByteArray::number(code) + " Whatever\r\n" + extraHead
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        r.body = body;
        return r;
    }
    // The bytes a client reads for the whole reply (status line, headers, blank line, body).
    QByteArray Wire(bool headOnly = false) const
    {
        return head + "\r\n" + (headOnly ? QByteArray() : body);
    }
};

// Serves from a thread of its own, so a test may block its own thread (a size query, joining a
// worker) while requests are answered.
class LoopbackHttp {
public:
    LoopbackHttp()
    {
        FThread.start();
        FServer = new QTcpServer;
        FServer->moveToThread(&FThread);
        QMetaObject::invokeMethod(FServer, [this] {
            FServer->listen(QHostAddress::LocalHost, 0);
            FPort = FServer->serverPort();
            QObject::connect(FServer, &QTcpServer::newConnection, FServer, [this] { Accept(); });
        }, Qt::BlockingQueuedConnection);
    }
    ~LoopbackHttp()
    {
        QMetaObject::invokeMethod(FServer, [this] { delete FServer; }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    QString Url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
    }
    // Replies for GET and HEAD of `path`; a HEAD gets only `head`.
    void Route(const QByteArray& path, const LoopbackReply& get)
    {
        QMutexLocker l(&FLock);
        FGet[path] = get;
        FHead[path] = get;
    }
    void RouteHead(const QByteArray& path, const LoopbackReply& head)
    {
        QMutexLocker l(&FLock);
        FHead[path] = head;
    }
    int Requests(const QByteArray& method) const
    {
        QMutexLocker l(&FLock);
        return FCount.value(method);
    }

private:
    void Accept()
    {
        while (QTcpSocket* s = FServer->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                if (buffer->indexOf("\r\n\r\n") < 0)
                    return;
                const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                Answer(s, first.value(0), first.value(1));
            });
        }
    }
    void Answer(QTcpSocket* s, const QByteArray& method, const QByteArray& path)
    {
        const bool head = method == "HEAD";
        LoopbackReply r = LoopbackReply::Status(404);
        {
            QMutexLocker l(&FLock);
            FCount[method]++;
            const auto& table = head ? FHead : FGet;
            if (table.contains(path))
                r = table.value(path);
        }
        if (r.hang)
            return;
        if (head) {
            s->write(r.Wire(true));
            s->disconnectFromHost();
        } else if (r.endless) {
            s->write(r.head + "\r\n");
            QObject::connect(s, &QTcpSocket::bytesWritten, s, [s] {
                if (s->bytesToWrite() < (1 << 16))
                    s->write(QByteArray(1 << 16, 'x'));
            });
            s->write(QByteArray(1 << 16, 'x'));
        } else if (r.sendBytes >= 0) {
            s->write(r.head + "\r\n" + r.body.left(r.sendBytes));
            if (!r.keepOpen)
                s->disconnectFromHost();
        } else {
            s->write(r.Wire());
            s->disconnectFromHost();
        }
    }

    QThread FThread;
    QTcpServer* FServer = nullptr;  // lives on FThread
    quint16 FPort = 0;
    mutable QMutex FLock;           // guards the tables and counts
    QHash<QByteArray, LoopbackReply> FGet, FHead;
    QHash<QByteArray, int> FCount;
};
