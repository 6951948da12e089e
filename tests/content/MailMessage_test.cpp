// Building the feedback message: encoded subject, quoted-printable body, CRLF line ends.
#include "content/MailMessage.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Decodes encoded words as a mail reader would (RFC 2047, "B" encoding, UTF-8 only).
QString DecodeHeader(const QByteArray& folded)
{
    QByteArray text = folded;
    // Folding puts CR LF and a space between encoded words; replacing that with one space makes
    // the header a single line again.
    text.replace("\r\n ", " ");
    QByteArray bytes;
    // Only the base64 payloads are collected; their bytes are joined and decoded once, so a
    // character split across two words would still decode here, which is why the test also checks
    // every word alone.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    auto it = word.globalMatch(QString::fromLatin1(text));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// Quoted-printable decoding (RFC 2045): soft breaks removed, =XX turned into bytes.
QString DecodeQp(const QByteArray& qp)
{
    QByteArray out;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        // "=" followed by CR LF is a soft break: both are skipped and the two lines join.
        if (qp[i] == '=' && qp.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else if (qp[i] == '=') {
            // The next two characters are hex digits; for example "=3D" becomes the byte 0x3D.
            out += char(qp.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += qp[i];
        }
    }
    // Hard line ends come back as LF, to compare with the text as given.
    return QString::fromUtf8(out).replace("\r\n", "\n");
}

TEST(MailMessage, SubjectEncodedInShortWordsThatDecodeBack)
{
    // A short subject, a long address, six repeats of a Cyrillic phrase with an emoji (several
    // words), and an empty subject.
    const QString subjects[] = {
        MailMessage::FeedbackSubject("a@bb.cc"),
        MailMessage::FeedbackSubject(QString(60, u'x') + "@example.org"),
        QString::fromUtf8("Ёжик 🎵 в тумане, ") .repeated(6),   // emoji: surrogate pairs
        QString(),
    };
    EXPECT_EQ(subjects[0], QString::fromUtf8("Сообщение от <a@bb.cc>"));
    for (const QString& s : subjects) {
        const QByteArray encoded = MailMessage::EncodeHeaderText(s);
        EXPECT_EQ(DecodeHeader(encoded), s);
        for (const QByteArray& line : encoded.split('\n')) {
            // 75 characters is the longest encoded word RFC 2047 allows.
            EXPECT_LE(line.trimmed().size(), 75) << line.constData();
            // mid(10) skips the ten characters "=?UTF-8?B?" and chopped(2) drops the closing "?=",
            // leaving the base64 payload.
            const QByteArray payload = line.trimmed().mid(10).chopped(2);
            // Every word is whole UTF-8 by itself.
            const QByteArray bytes = QByteArray::fromBase64(payload);
            // A word that ends inside a multi-byte sequence decodes to a replacement character, so
            // the round trip would change the bytes.
            EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << line.constData();
        }
        // Only printable ASCII and line-end bytes may appear in the encoded header.
        for (char c : encoded)
            EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c < 127));
    }
}

TEST(MailMessage, QuotedPrintableKeepsLinesAndStaysShort)
{
    // Lone dots and dot pairs, trailing blanks, one long line, runs of "=", and input that already
    // has CR LF.
    const QString bodies[] = {
        QString::fromUtf8("Привет!\n.\nСтрока с = знаком\n..\n. начало с точки"),
        QString::fromUtf8("конец с пробелом \nи табом\t\nпусто:\n\n"),
        QString::fromUtf8("длинная строка без переносов ").repeated(40),
        QString(200, u'a') + "=" + QString(200, u'='),
        QString::fromUtf8("CR LF\r\nline\r\n"),
    };
    for (const QString& b : bodies) {
        const QByteArray qp = MailMessage::EncodeQuotedPrintable(b);
        QString expected = b;
        // An input CR LF must come back as a plain LF, and the encoder ends every body with a line
        // break, hence the added LF.
        expected.remove(u'\r');
        EXPECT_EQ(DecodeQp(qp), expected + "\n");
        EXPECT_TRUE(qp.endsWith("\r\n"));
        EXPECT_EQ(qp.count('\n'), qp.count("\r\n"));   // no bare LF
        EXPECT_EQ(qp.count('\r'), qp.count("\r\n"));   // no bare CR
        for (const QByteArray& line : MailMessage::EncodeQuotedPrintable(b).split('\n')) {
            // 76 characters of content plus the CR left after splitting on LF.
            EXPECT_LE(line.size(), 77);   // 76 + the CR
            const QByteArray content = line.endsWith('\r') ? line.chopped(1) : line;
            // No encoded line may end in a space or a tab.
            EXPECT_FALSE(content.endsWith(' ') || content.endsWith('\t')) << content.constData();
        }
    }
    // A line made of one full stop stays one: the sender's dot-stuffing must protect it.
    EXPECT_TRUE(MailMessage::EncodeQuotedPrintable("a\n.\nb").contains("\r\n.\r\n"));
}

TEST(MailMessage, HeadersAndBody)
{
    // 3 * 3600 seconds east of UTC, written as +0300.
    const QDateTime when(QDate(2024, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 3 * 3600);
    const QByteArray m = MailMessage::Build("support@label.test", "Тема", "текст\n.", when);
    const qsizetype split = m.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    // left(split + 2) keeps the last header's CR LF, so every header line still ends in CR after
    // the split on LF.
    const QList<QByteArray> headers = m.left(split + 2).split('\n');
    EXPECT_TRUE(headers.contains("From: <support@label.test>\r"));
    EXPECT_TRUE(headers.contains("To: <support@label.test>\r"));
    EXPECT_TRUE(headers.contains("Content-Type: text/plain; charset=UTF-8\r"));
    EXPECT_TRUE(headers.contains("Content-Transfer-Encoding: quoted-printable\r"));
    EXPECT_TRUE(headers.contains("MIME-Version: 1.0\r"));
    EXPECT_TRUE(headers.contains("Date: Mon, 1 Jan 2024 00:00:00 +0300\r"));
    // "Message-ID: " is 12 characters long, so the id taken here starts with its own angle
    // bracket.
    const QByteArray id = m.mid(m.indexOf("Message-ID: <") + 12).split('\r').first();
    EXPECT_TRUE(id.startsWith('<') && id.endsWith("@label.test>")) << id.toStdString();
    // A second id built with the same time and address must differ from the one in the message.
    EXPECT_NE(MailMessage::MessageId(when, "support@label.test"), id);   // unique per message
    EXPECT_EQ(DecodeHeader(m.mid(m.indexOf("Subject: ") + 9).split('\r').first()),
              QString::fromUtf8("Тема"));
    // split + 4 skips the blank line that ends the headers.
    EXPECT_EQ(DecodeQp(m.mid(split + 4)), QString::fromUtf8("текст\n.\n"));
}

TEST(MailMessage, DateHeaderNamesTheWeekdayAndZone)
{
    struct Case { QDateTime when; const char* text; };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 16), QTime(19, 3, 7), Qt::OffsetFromUTC, 3 * 3600), "Wed, 16 Dec 2026 19:03:07 +0300"},
        {QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC), "Thu, 29 Feb 2024 00:00:00 +0000"},
        {QDateTime(QDate(2025, 7, 6), QTime(23, 59, 59), Qt::OffsetFromUTC, -(9 * 3600 + 1800)), "Sun, 6 Jul 2025 23:59:59 -0930"},
    };
    // The third offset is -(9 * 3600 + 1800) seconds, which must print as "-0930".
    for (const Case& c : cases)
        EXPECT_EQ(MailMessage::DateHeader(c.when), QByteArray(c.text));
    // An address without a usable domain still gives an id, with a fallback domain.
    EXPECT_TRUE(MailMessage::MessageId(cases[0].when, "broken address").endsWith("@orvanta.invalid>"));
}

} // namespace
