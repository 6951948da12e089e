#pragma once
// Sends one ready-made message to the support mailbox over SMTP with libcurl: EHLO (HELO when
// refused), STARTTLS whenever the server offers it (certificate checked), AUTH LOGIN, one
// recipient, dot-stuffed DATA, QUIT.
//
// The password goes only over TLS unless `AllowPlainAuth` is set. When the server offers no
// AUTH LOGIN, nothing is sent after the greeting (no MAIL FROM).
#include "content/MailSettings.h"

#include <QByteArray>
#include <QString>
#include <atomic>

enum class MailStatus
{
    Sent,           // the server accepted the message
    ConnectFailed,  // unreachable, refused greeting/EHLO/HELO, STARTTLS or certificate failure
    LoginFailed,    // a step of AUTH LOGIN refused
    NoLogin,        // the server offers no AUTH LOGIN: nothing was sent
    SendFailed,     // MAIL, RCPT, DATA or the message itself refused, or the exchange broke off
    Cancelled,
};

struct MailResult
{
    MailStatus Status = MailStatus::SendFailed;
    // Which step failed, in Russian, for the listener: connection, login, sender, recipient or
    // the message. Never the server's or curl's own text, never the password.
    QString Error;
};

class MailSender
{
public:
    // Sends `message` (CRLF line ends, not yet dot-stuffed) from and to `settings.Support`.
    // Blocks until done, `settings.TimeoutMs` passes or `cancel` becomes true (checked several
    // times a second). Call on a worker thread; distinct calls may run in parallel. Never throws.
    static MailResult Send(const MailSettings& settings, const QString& password,
                           const QByteArray& message, const std::atomic<bool>* cancel = nullptr);
};
