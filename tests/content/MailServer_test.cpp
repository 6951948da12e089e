// End to end against a real SMTP server: aiosmtpd with AUTH LOGIN and an authenticator, plain
// and with STARTTLS on a test certificate (the server then takes AUTH only over TLS).
#include "content/MailMessage.h"
#include "content/MailSender.h"
#include "support/Aiosmtpd.h"
#include "support/SmtpTestCerts.h"
#include "support/Require.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// MailSender::Send runs on a worker thread while the test thread waits in TestEnv::WaitFor for up
// to 30 s. The result is read only after join, so the worker's write to it has finished by then.
// If the wait runs out, join still blocks until Send returns.
MailResult SendAsync(const MailSettings& s, const QString& password, const QByteArray& message)
{
    std::atomic<bool> done{false};
    MailResult result;
    std::thread worker([&] {
        result = MailSender::Send(s, password, message);
        done = true;
    });
    TestEnv::WaitFor([&] { return done.load(); }, 30000);
    worker.join();
    return result;
}

// The received message carries an RFC 5322 Date with its weekday, close to now, and a
// Message-ID of the form <left@right>, both parsed without defects by Python's mail package.
void ExpectDateAndMessageId(const QJsonObject& got)
{
    // The defects list is printed as JSON when it is not empty, so a failure shows what the parser
    // objected to.
    EXPECT_TRUE(got["header_defects"].toArray().isEmpty())
        << QJsonDocument(got["header_defects"].toArray()).toJson().toStdString();
    const QString raw = got["date"].toString();
    // The server's ISO form of the parsed date is what gets checked; the raw header text is kept
    // only for failure messages.
    const QDateTime date = QDateTime::fromString(got["date_iso"].toString(), Qt::ISODate);
    ASSERT_TRUE(date.isValid()) << raw.toStdString();
    // The date may differ from now by up to 300 s either way, because qAbs covers a clock slightly
    // ahead or behind.
    EXPECT_LT(qAbs(date.secsTo(QDateTime::currentDateTime())), 300) << raw.toStdString();
    // The weekday named is the weekday of the date in its own zone.
    const QString weekday = QLocale::c().dayName(date.date().dayOfWeek(), QLocale::ShortFormat);
    // QLocale::c() gives fixed English short names, and dayOfWeek runs from 1 for Monday to 7. For
    // example, a date falling on a Friday must make the raw header start with "Fri, ".
    EXPECT_TRUE(raw.startsWith(weekday + ", ")) << raw.toStdString();
    // One '@' with a non-empty part on each side, and no angle brackets or whitespace inside the
    // outer pair. The expression is static, so it is compiled once across calls.
    static const QRegularExpression id(QStringLiteral("^<[^<>@\\s]+@[^<>@\\s]+>$"));
    EXPECT_TRUE(id.match(got["message_id"].toString()).hasMatch())
        << got["message_id"].toString().toStdString();
}

// Each round gets a fresh server, plain first and then with a certificate. Each round sends the
// same message twice: first with a wrong password, then with the right one.
TEST(MailServer, DeliversToAiosmtpdPlainAndOverStartTls)
{
    ORV_REQUIRE_COMPONENT("python3-aiosmtpd", AiosmtpdServer::Installed());
    QTemporaryDir dir;
    SmtpTestCerts certs;
    ASSERT_TRUE(certs.Make(dir.path()));

    QStringList messageIds;
    // Lines holding only "." and ".." exercise SMTP dot-stuffing, and the 300-character run of
    // non-ASCII letters makes one long line. Both must reach the server unchanged.
    const QString body = QString::fromUtf8("Здравствуйте!\n.\n..\nВторая строка ") + QString(300, u'ж');
    for (bool tls : {false, true}) {
        AiosmtpdServer server;
        // The certificate and key make the server offer STARTTLS. The password contains non-ASCII
        // characters, so AUTH LOGIN must carry it encoded as the server expects.
        const quint16 port = tls ? server.Start("box", QString::fromUtf8("s3cret пароль"),
                                                {"--cert", certs.CertFile, "--key", certs.KeyFile})
                                 : server.Start("box", QString::fromUtf8("s3cret пароль"));
        ASSERT_NE(port, 0);
        MailSettings s;
        s.Host = "127.0.0.1";
        s.Port = port;
        s.User = "box";
        s.Helo = "orvanta.test";
        s.Support = "support@label.test";
        // Plain authentication is allowed only in the round without TLS. In the TLS round the
        // login must still succeed with it off, and got["tls"] confirms the session was encrypted.
        s.AllowPlainAuth = !tls;
        s.CaFile = certs.CaFile;
        s.TimeoutMs = 10000;
        const QByteArray message = MailMessage::Build(
            s.Support, MailMessage::FeedbackSubject("a.b-c_d@mail.example"), body,
            QDateTime::currentDateTime());

        // A wrong password must come back as LoginFailed rather than as another status. The same
        // server then takes the right password, so a failed login does not stop it.
        const MailResult wrong = SendAsync(s, "wrong", message);
        EXPECT_EQ(wrong.Status, MailStatus::LoginFailed) << wrong.Error.toStdString();

        const MailResult r = SendAsync(s, QString::fromUtf8("s3cret пароль"), message);
        ASSERT_EQ(r.Status, MailStatus::Sent) << r.Error.toStdString();
        const QJsonObject got = server.NextMessage();
        EXPECT_EQ(got["mail_from"].toString(), "support@label.test");
        // The message goes from the support address to the same address, so sender and single
        // recipient are both Support.
        EXPECT_EQ(got["rcpt_tos"].toVariant().toStringList(), QStringList{"support@label.test"});
        EXPECT_EQ(got["subject"].toString().toStdString(), "Сообщение от <a.b-c_d@mail.example>");
        EXPECT_EQ(got["content_type"].toString(), "text/plain");
        EXPECT_EQ(got["charset"].toString(), "utf-8");
        // The body arrives with one trailing newline added and with the dot lines as they were
        // sent.
        EXPECT_EQ(got["body"].toString().toStdString(), (body + "\n").toStdString());
        EXPECT_EQ(got["tls"].toBool(), tls);
        EXPECT_EQ(got["login"].toString(), "box");
        ExpectDateAndMessageId(got);
        // The two rounds' Message-IDs are collected so the final check can require that they
        // differ.
        messageIds << got["message_id"].toString();
    }
    EXPECT_NE(messageIds.at(0), messageIds.at(1));
}

} // namespace
