/*
 * Plays a scripted SMTP server on a local port. Each client line goes from OnReadyRead to OnLine,
 * or to OnDataLine after DATA. Answers pass through Reply, where the Script can refuse a step with
 * its own text or stay silent at it, and Send applies the script's delay before writing. Commands,
 * the decoded credentials, the body and the TLS flags record what the client did, for the test to
 * check.
 */
#include "SmtpResponder.h"

#include <QSslSocket>
#include <QTimer>

SmtpResponder::SmtpResponder(Script script, QObject* parent)
    : QTcpServer(parent), S(std::move(script))
{
    // Port 0 lets the system pick a free port.
    listen(QHostAddress::LocalHost, 0);
}

int SmtpResponder::Count(const QByteArray& word) const
{
    int n = 0;
    for (const QByteArray& c : Commands)
        n += c.toUpper().startsWith(word) ? 1 : 0;
    return n;
}

void SmtpResponder::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    // A second client, arriving while one is being served, is closed at once.
    if (!socket->setSocketDescriptor(handle) || Socket) {
        delete socket;   // one client at a time
        return;
    }
    Socket = socket;
    if (S.OfferStartTls) {
        // A certificate and key are set only when STARTTLS is offered, since encryption starts
        // only through that command.
        socket->setLocalCertificate(S.Certificate);
        socket->setPrivateKey(S.Key);
    }
    connect(socket, &QSslSocket::readyRead, this, &SmtpResponder::OnReadyRead);
    connect(socket, &QSslSocket::disconnected, this, [this] { Closed = true; });
    Reply(Greeting, "220 responder ready\r\n");
}

void SmtpResponder::Send(const QByteArray& text, std::function<void()> then)
{
    // The lambda copies text and then, so both outlive this call when the write is delayed.
    auto write = [this, text, then] {
        if (!Socket)
            return;
        Socket->write(text);
        if (then)
            then();
    };
    if (S.DelayMs <= 0)
        write();
    else
        QTimer::singleShot(S.DelayMs, this, write);
}

void SmtpResponder::Reply(Step step, const QByteArray& success)
{
    // Silence sends nothing at all, which leaves the client waiting for its own time-out.
    if (step == S.SilentAt)
        return;
    Send(S.Refuse.contains(step) ? S.Refuse.value(step) + "\r\n" : success);
}

void SmtpResponder::OnReadyRead()
{
    Buffer += Socket->readAll();
    qsizetype end;
    // Complete CRLF lines are handled in arrival order, and a partial line waits in Buffer for the
    // next read.
    while (Socket && (end = Buffer.indexOf("\r\n")) >= 0) {
        const QByteArray line = Buffer.left(end);
        Buffer.remove(0, end + 2);
        InData ? OnDataLine(line) : OnLine(line);
    }
}

void SmtpResponder::OnDataLine(const QByteArray& line)
{
    // The lone dot ends the body. Every other line is kept with its CRLF put back.
    if (line != ".") {
        Body += line + "\r\n";
        return;
    }
    InData = false;
    GotMessage = true;
    Reply(Dot, "250 2.0.0 queued\r\n");
}

void SmtpResponder::OnLine(const QByteArray& line)
{
    if (Waiting == AuthUser || Waiting == AuthPassword) {
        const bool user = Waiting == AuthUser;
        (user ? User : Password) = QByteArray::fromBase64(line);
        const bool refused = S.Refuse.contains(Waiting);
        Reply(Waiting, user ? "334 UGFzc3dvcmQ6\r\n" : "235 2.7.0 accepted\r\n");
        // After the user line, a password is awaited unless the user step is refused. A password
        // line, or a refused user line, returns to ordinary commands.
        Waiting = user && !refused ? AuthPassword : Greeting;
        return;
    }
    Commands << line;
    const QByteArray word = line.split(' ').first().toUpper();
    const bool tls = Socket->isEncrypted();
    if (word == "EHLO") {
        QByteArray caps = "250-responder\r\n";
        if (S.OfferStartTls && !tls)
            caps += "250-STARTTLS\r\n";
        if (!S.AuthLine.isEmpty())
            caps += "250-" + S.AuthLine + "\r\n";
        Reply(Ehlo, caps + "250 8BITMIME\r\n");
    } else if (word == "HELO") {
        Reply(Helo, "250 responder\r\n");
    } else if (word == "STARTTLS") {
        // A refused or silent STARTTLS goes through Reply, which sends the refusal text or
        // nothing. Otherwise encryption starts only after the go-ahead is written, so the client
        // reads that reply in clear.
        if (S.Refuse.contains(StartTls) || S.SilentAt == StartTls)
            Reply(StartTls, {});
        else
            Send("220 2.0.0 go ahead\r\n", [this] { Socket->startServerEncryption(); });
    } else if (line.toUpper() == "AUTH LOGIN") {
        TlsAtAuth = tls;
        Reply(AuthLogin, "334 VXNlcm5hbWU6\r\n");
        // A refused AUTH LOGIN leaves the next line to be read as an ordinary command.
        if (!S.Refuse.contains(AuthLogin))
            Waiting = AuthUser;
    } else if (word == "MAIL") {
        Reply(Mail, "250 2.1.0 ok\r\n");
    } else if (word == "RCPT") {
        Reply(Rcpt, "250 2.1.5 ok\r\n");
    } else if (word == "DATA") {
        TlsAtData = tls;
        Reply(Data, "354 end with .\r\n");
        // Body collection starts only when the 354 reply really went out. A refused or silent DATA
        // keeps reading commands.
        InData = !S.Refuse.contains(Data) && S.SilentAt != Data;
    } else if (word == "QUIT") {
        Reply(Quit, "221 2.0.0 bye\r\n");
        Socket->disconnectFromHost();
    } else {
        // Unknown commands always get 502, whatever the script says, though the script's delay
        // still applies.
        Send("502 5.5.2 not implemented\r\n");
    }
}
