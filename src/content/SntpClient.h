#pragma once
// A small SNTP client (RFC 4330): one request, one validated reply, asynchronously on the
// thread that owns it (the UI thread). The system clock is never touched.
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;
class QUdpSocket;

class SntpClient : public QObject {
    Q_OBJECT
public:
    enum class Result { Ok, NoReply, Refused /* kiss-o'-death: stop asking for a while */, Error };
    // Called once per Query on the owner's thread; `utc` is the server's transmit time when Ok.
    using Done = std::function<void(Result result, const QDateTime& utc)>;

    explicit SntpClient(QObject* parent = nullptr);
    ~SntpClient() override;
    // Sends one 48-byte request to host:port and waits at most `timeoutMs` for the reply.
    // A query still running is abandoned (its Done is not called).
    void Query(const QString& host, quint16 port, int timeoutMs, Done done);
    bool Busy() const { return FBusy; }

    // The request: first byte 27 (version 3, client mode), our transmit time in bytes 40..47.
    static QByteArray Request(quint64 transmit);
    // Checks a reply against the request's transmit time; gives the server's transmit time.
    static Result CheckReply(const QByteArray& reply, quint64 sentTransmit, QDateTime& utc);
    // An NTP timestamp (seconds since 1900 in the high 32 bits) as UTC, with the era rule:
    // a timestamp whose top bit is clear lies after 7 February 2036.
    static QDateTime FromNtp(quint64 timestamp);
    static quint64 ToNtp(const QDateTime& utc);

private:
    void Send(const QHostAddress& address);
    void Received();
    void Finish(Result result, const QDateTime& utc);

    QUdpSocket* FSocket = nullptr;
    QTimer* FTimer = nullptr;
    QHostAddress FServer;
    quint16 FPort = 0;
    quint64 FSent = 0;
    int FLookup = -1;
    bool FBusy = false;
    Done FDone;
};
