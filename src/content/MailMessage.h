#pragma once
// Builds the feedback e-mail as it goes over the wire (before SMTP dot-stuffing, which the
// sender adds): headers, an RFC 2047 encoded subject, a quoted-printable UTF-8 body, CRLF line
// ends throughout.
#include <QByteArray>
#include <QDateTime>
#include <QString>

class MailMessage
{
public:
    // The subject of a feedback message from `address`.
    static QString FeedbackSubject(const QString& address);

    // The whole message: Date (of `when`), Message-ID, From and To (both `support`), the
    // subject, MIME headers for "text/plain; charset=UTF-8", a blank line and `body`. `body`
    // may use LF or CRLF.
    static QByteArray Build(const QString& support, const QString& subject, const QString& body,
                            const QDateTime& when);

    // `when` as an RFC 5322 date with its weekday and zone: "Wed, 16 Dec 2026 19:03:17 +0300".
    static QByteArray DateHeader(const QDateTime& when);

    // A message identifier unique to this message: "<random.time@domain>", the domain taken
    // from `address` ("orvanta.invalid" when it has none).
    static QByteArray MessageId(const QDateTime& when, const QString& address);

    // `text` as RFC 2047 "B" encoded words in UTF-8, each at most 75 characters, folded with
    // CRLF + space between words. Never splits a character across two words.
    static QByteArray EncodeHeaderText(const QString& text);

    // The lines of `text` as quoted-printable UTF-8: output lines of at most 76 characters
    // joined with CRLF, the text's line breaks kept as CRLF. Ends with CRLF.
    static QByteArray EncodeQuotedPrintable(const QString& text);
};
