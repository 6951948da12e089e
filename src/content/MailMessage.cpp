/*
 * Turns a subject, a body and a time into the bytes of one feedback message. Build writes the
 * headers in a fixed order, each ended by CRLF, and takes the values that need work from
 * DateHeader, MessageId and EncodeHeaderText. After a blank line comes the body from
 * EncodeQuotedPrintable, which hands each line to AppendQpLine. The functions keep no state
 * between calls; only MessageId draws on the global random generator.
 */
#include "MailMessage.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace {

// Bytes of UTF-8 text per encoded word: 45 bytes give 60 Base64 characters, 72 with the
// "=?UTF-8?B?" and "?=" around them.
constexpr qsizetype kWordBytes = 45;
// Longest quoted-printable output line, CRLF not counted.
constexpr qsizetype kQpLine = 76;

// Encodes one line that holds no line break and ends it with CRLF. Space and tab pass as they are
// unless they are the line's last byte, where they become "=20" and "=09" so the trailing blank
// survives. Any other byte outside 33..126, and "=" itself, becomes "=" and two uppercase hex
// digits, for example byte 0xD0 as "=D0".
void AppendQpLine(QByteArray& out, const QByteArray& line)
{
    qsizetype column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        QByteArray token;
        if (b >= 33 && b <= 126 && b != '=')
            token = QByteArray(1, char(b));
        else if ((b == ' ' || b == '\t') && !last)
            token = QByteArray(1, char(b));
        else
            token = "=" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        // Keep room for the "=" of a soft break unless this is the line's last token.
        const qsizetype limit = last ? kQpLine : kQpLine - 1;
        // A token is never split, so an escape stays whole on one line. Column 73 with a 3-byte
        // escape that is not last gives 76 > 75, so a soft break comes first; at column 72 it fits
        // and ends at 75, leaving room for the break's "=".
        if (column + token.size() > limit) {
            out += "=\r\n";
            column = 0;
        }
        out += token;
        column += token.size();
    }
    out += "\r\n";
}

} // namespace

QString MailMessage::FeedbackSubject(const QString& address)
{
    return QStringLiteral("Сообщение от <") + address + u'>';
}

QByteArray MailMessage::EncodeHeaderText(const QString& text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    // A surrogate pair is taken as one character, so its UTF-8 bytes land in a single word.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            n = 2;
        const QByteArray ch = text.mid(i, n).toUtf8();
        i += n - 1;
        // A word is closed before it would pass 45 bytes. Cyrillic letters take 2 bytes each, so
        // 22 of them fill 44 bytes and the 23rd (46 > 45) starts a new word.
        if (chunk.size() + ch.size() > kWordBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += ch;
    }
    // An empty subject still yields one encoded word, so the Subject header is never left bare.
    if (!chunk.isEmpty() || words.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray MailMessage::EncodeQuotedPrintable(const QString& text)
{
    QString plain = text;
    // With CR removed, CRLF and LF both split on LF. A text ending in a line break gives a last
    // empty piece: "a\n" becomes "a\r\n\r\n".
    plain.remove(u'\r');
    QByteArray out;
    for (const QString& line : plain.split(u'\n'))
        AppendQpLine(out, line.toUtf8());
    return out;
}

QByteArray MailMessage::DateHeader(const QDateTime& when)
{
    // Day and month names in English whatever the system's language.
    const QString text = QLocale::c().toString(when, QStringLiteral("ddd, d MMM yyyy hh:mm:ss"));
    // offsetFromUtc is in seconds. -12600 gives -210 minutes, written as " -0330".
    const int offset = when.offsetFromUtc() / 60;
    const int minutes = qAbs(offset);
    return text.toLatin1() + (offset < 0 ? " -" : " +")
        + QByteArray::number(minutes / 60).rightJustified(2, '0')
        + QByteArray::number(minutes % 60).rightJustified(2, '0');
}

QByteArray MailMessage::MessageId(const QDateTime& when, const QString& address)
{
    // Without "@", lastIndexOf gives -1 and mid(0) is the whole address, which the contains check
    // below rejects.
    QString domain = address.mid(address.lastIndexOf(u'@') + 1);
    const bool plain = address.contains(u'@') && !domain.isEmpty()
        && std::all_of(domain.begin(), domain.end(), [](QChar c) {
               return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-';
           });
    if (!plain)
        domain = QStringLiteral("orvanta.invalid");
    const quint64 random = QRandomGenerator::global()->generate64();
    return "<" + QByteArray::number(random, 16) + "." + QByteArray::number(when.toMSecsSinceEpoch(), 36)
        + "@" + domain.toLatin1() + ">";
}

QByteArray MailMessage::Build(const QString& support, const QString& subject, const QString& body,
                              const QDateTime& when)
{
    const QByteArray address = support.toUtf8();
    QByteArray m;
    m += "Date: " + DateHeader(when) + "\r\n";
    m += "Message-ID: " + MessageId(when, support) + "\r\n";
    m += "From: <" + address + ">\r\n";
    m += "To: <" + address + ">\r\n";
    m += "Subject: " + EncodeHeaderText(subject) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    m += "\r\n";
    m += EncodeQuotedPrintable(body);
    return m;
}
