#pragma once
// A real SMTP server for the mail tests: aiosmtpd (SmtpAuthServer.py) on 127.0.0.1 with AUTH LOGIN
// for one account, and STARTTLS when given a certificate.
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class AiosmtpdServer
{
public:
    AiosmtpdServer() = default;
    AiosmtpdServer(const AiosmtpdServer&) = delete;
    AiosmtpdServer& operator=(const AiosmtpdServer&) = delete;
    ~AiosmtpdServer();

    // Whether python3 and its aiosmtpd module are there.
    static bool Installed();

    // Starts the server for `user` with `password`; `extra` adds "--cert", "--key". Returns its
    // port, 0 on failure.
    quint16 Start(const QString& user, const QString& password, const QStringList& extra = {});
    // The next message the server received, as it decoded it (mail_from, rcpt_tos, subject,
    // content_type, charset, body, tls, login); empty when none came within `ms`.
    QJsonObject NextMessage(int ms = 5000);

private:
    QProcess Process;
};
