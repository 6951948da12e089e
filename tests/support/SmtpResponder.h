#pragma once
// A scripted SMTP server on 127.0.0.1 for tests. It answers one client at a time on the
// thread that created it (run that thread's event loop while the client talks), can refuse
// any step, offer or leave out AUTH LOGIN and STARTTLS, answer slowly or not at all, and
// records what it received.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <functional>

class QSslSocket;

class SmtpResponder : public QTcpServer
{
public:
    enum Step { Greeting, Ehlo, Helo, StartTls, AuthLogin, AuthUser, AuthPassword, Mail, Rcpt,
                Data, Dot, Quit };

    struct Script
    {
        QByteArray AuthLine = "AUTH PLAIN LOGIN";   // EHLO capability; empty: no AUTH at all
        bool OfferStartTls = false;                 // needs Certificate and Key
        QSslCertificate Certificate;
        QSslKey Key;
        QMap<Step, QByteArray> Refuse;              // step -> reply sent instead of success
        int SilentAt = -1;                          // a Step never answered
        int DelayMs = 0;                            // before every reply
    };

    explicit SmtpResponder(Script script, QObject* parent = nullptr);
    quint16 Port() const { return serverPort(); }

    // What came in.
    QList<QByteArray> Commands;   // command lines; the AUTH LOGIN answers are left out
    QByteArray User;              // decoded from AUTH LOGIN
    QByteArray Password;
    QByteArray Body;              // the DATA content exactly as received, without the final "."
    bool GotMessage = false;      // the final "." arrived
    bool TlsAtAuth = false;       // AUTH LOGIN arrived over TLS
    bool TlsAtData = false;
    bool Closed = false;          // the client went away

    // Whether any command starting with `word` (e.g. "MAIL") arrived.
    bool Received(const QByteArray& word) const { return Count(word) > 0; }
    int Count(const QByteArray& word) const;

protected:
    void incomingConnection(qintptr handle) override;

private:
    void OnReadyRead();
    void OnLine(const QByteArray& line);
    void OnDataLine(const QByteArray& line);
    void Reply(Step step, const QByteArray& success);
    void Send(const QByteArray& text, std::function<void()> then = {});

    Script S;
    QPointer<QSslSocket> Socket;
    QByteArray Buffer;
    Step Waiting = Greeting;   // what the next line answers (for AUTH LOGIN and DATA)
    bool InData = false;
};
