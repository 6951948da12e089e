// Sending over SMTP against the scripted responder: what arrives, every refused step, missing
// AUTH LOGIN, STARTTLS and the plain-password rule, slow and silent servers, cancelling.
#include "content/MailMessage.h"
#include "content/MailSender.h"
#include "support/SmtpResponder.h"
#include "support/SmtpTestCerts.h"
#include "support/Require.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QSslKey>
#include <QTemporaryDir>
#include <QDateTime>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Step = SmtpResponder::Step;

// A colon, a space and a non-ASCII letter in the password show that it reaches the server whole;
// the refusal tests also check that no error text contains it.
const char* const kPassword = "pa:ss wörd";

// Plain login allowed and a 5 s timeout; each test changes only the fields it needs.
MailSettings Settings(quint16 port)
{
    MailSettings s;
    s.Host = "127.0.0.1";
    s.Port = port;
    s.User = "listener-box";
    s.Helo = "orvanta.test";
    s.Support = "support@label.test";
    s.AllowPlainAuth = true;
    s.TimeoutMs = 5000;
    return s;
}

// The body has a line made of one full stop, which ends the SMTP data unless it is dot-stuffed.
QByteArray Message(const QString& body = QString::fromUtf8("Привет\n.\nконец"))
{
    return MailMessage::Build("support@label.test", MailMessage::FeedbackSubject("a@bb.cc"), body,
                              QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
}

// Sends on a worker thread while this thread's event loop serves the responder.
MailResult SendAndWait(const MailSettings& s, const QByteArray& message,
                       std::atomic<bool>* cancel = nullptr)
{
    // Atomic because the worker sets it while this thread polls it in WaitFor.
    std::atomic<bool> done{false};
    MailResult result;
    // Send blocks until it is done, and the responder is answered by this thread's event loop,
    // which WaitFor pumps; calling Send on this thread would leave every command unanswered.
    std::thread worker([&] {
        result = MailSender::Send(s, QString::fromUtf8(kPassword), message, cancel);
        done = true;
    });
    // The result of the wait is not checked; join blocks until Send returns in any case.
    TestEnv::WaitFor([&] { return done.load(); }, 30000);
    worker.join();
    // Lets the responder handle events still queued after the send, before the test reads its
    // recorded fields.
    QCoreApplication::processEvents();
    return result;
}

TEST(MailSender, DeliversHeadersSubjectAndDotStuffedBody)
{
    SmtpResponder server{SmtpResponder::Script()};
    const QByteArray message = Message();
    const MailResult r = SendAndWait(Settings(server.Port()), message);
    ASSERT_EQ(r.Status, MailStatus::Sent) << r.Error.toStdString();
    // Waits until the server side sees the connection close, so Commands and Body are complete.
    TestEnv::WaitFor([&] { return server.Closed; }, 2000);

    EXPECT_EQ(server.Commands.value(0), "EHLO orvanta.test");
    EXPECT_TRUE(server.Commands.contains("AUTH LOGIN"));
    EXPECT_TRUE(server.Commands.contains("MAIL FROM:<support@label.test>"));
    EXPECT_TRUE(server.Commands.contains("RCPT TO:<support@label.test>"));
    EXPECT_EQ(server.Count("RCPT"), 1);
    EXPECT_TRUE(server.Commands.contains("QUIT"));
    EXPECT_EQ(server.User, "listener-box");
    EXPECT_EQ(server.Password, QByteArray(kPassword));
    EXPECT_TRUE(server.GotMessage);
    // The line "." went over the wire stuffed; un-stuffed it is the message as built.
    EXPECT_TRUE(server.Body.contains("\r\n..\r\n"));
    QByteArray unstuffed = server.Body;
    unstuffed.replace("\r\n..", "\r\n.");
    EXPECT_EQ(unstuffed, message);
}

// One SMTP step refused with a given reply, and the outcome expected from it.
struct RefusalCase
{
    const char* name;
    QMap<Step, QByteArray> refuse;
    MailStatus status;
    bool mailSent;   // MAIL FROM reached the server
    const char* shown;   // the step named to the listener
};

TEST(MailSender, EveryRefusedStepHasItsOutcome)
{
    const char* const kLogin = "Почтовый сервер не принял имя или пароль";
    const char* const kMessage = "Почтовый сервер не принял письмо";
    // With EHLO refused and HELO accepted, no extension list is received, so the expected outcome
    // is NoLogin and not a connect failure.
    const RefusalCase cases[] = {
        {"greeting", {{Step::Greeting, "554 5.3.2 go away"}}, MailStatus::ConnectFailed, false, "Не удалось соединиться с почтовым сервером"},
        {"EHLO, then HELO works", {{Step::Ehlo, "502 5.5.1 no EHLO"}}, MailStatus::NoLogin, false,
         "Почтовый сервер не предлагает вход по паролю (AUTH LOGIN)"},
        {"EHLO and HELO", {{Step::Ehlo, "502 no"}, {Step::Helo, "554 no"}},
         MailStatus::ConnectFailed, false, "Не удалось соединиться с почтовым сервером"},
        {"AUTH LOGIN", {{Step::AuthLogin, "504 5.5.4 no"}}, MailStatus::LoginFailed, false, kLogin},
        {"user name", {{Step::AuthUser, "535 5.7.8 bad"}}, MailStatus::LoginFailed, false, kLogin},
        {"password", {{Step::AuthPassword, "535 5.7.8 bad"}}, MailStatus::LoginFailed, false, kLogin},
        {"MAIL", {{Step::Mail, "550 5.7.1 no"}}, MailStatus::SendFailed, true,
         "Почтовый сервер не принял адрес отправителя"},
        {"RCPT", {{Step::Rcpt, "550 5.1.1 no"}}, MailStatus::SendFailed, true,
         "Почтовый сервер не принял адрес получателя"},
        {"DATA", {{Step::Data, "554 5.5.1 no"}}, MailStatus::SendFailed, true, kMessage},
        {"final dot", {{Step::Dot, "554 5.7.0 spam"}}, MailStatus::SendFailed, true, kMessage},
    };
    for (const auto& c : cases) {
        // A fresh script and a fresh server for each case, so one refusal never carries over to
        // the next.
        SmtpResponder::Script script;
        script.Refuse = c.refuse;
        SmtpResponder server(script);
        const MailResult r = SendAndWait(Settings(server.Port()), Message());
        EXPECT_EQ(r.Status, c.status) << c.name << ": " << r.Error.toStdString();
        // MAIL is received only when login passed, so it is true just for the MAIL, RCPT, DATA and
        // final dot cases.
        EXPECT_EQ(server.Received("MAIL"), c.mailSent) << c.name;
        EXPECT_FALSE(r.Error.contains(kPassword)) << c.name;
        // The step in Russian, never the server's own reply.
        EXPECT_EQ(r.Error.toStdString(), std::string(c.shown)) << c.name;
    }
}

TEST(MailSender, WithoutAuthLoginNothingIsSent)
{
    // No AUTH line, AUTH without LOGIN, and the "AUTH=LOGIN" spelling; all three are expected to
    // give NoLogin.
    for (const QByteArray& auth :
         {QByteArray(), QByteArray("AUTH PLAIN CRAM-MD5"), QByteArray("AUTH=LOGIN PLAIN")}) {
        SmtpResponder::Script script;
        script.AuthLine = auth;
        SmtpResponder server(script);
        const MailResult r = SendAndWait(Settings(server.Port()), Message());
        EXPECT_EQ(r.Status, MailStatus::NoLogin) << auth.constData();
        EXPECT_FALSE(server.Received("AUTH")) << auth.constData();
        EXPECT_FALSE(server.Received("MAIL")) << auth.constData();
        EXPECT_TRUE(server.Password.isEmpty());
    }
}

class MailSenderTls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Certs.Make needs openssl; ORV_REQUIRE_COMPONENT gates the fixture on its result.
        ORV_REQUIRE_COMPONENT("openssl (making test certificates)", Certs.Make(Dir.path()));
        QFile cert(Certs.CertFile), key(Certs.KeyFile);
        ASSERT_TRUE(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        Script.OfferStartTls = true;
        Script.Certificate = QSslCertificate(cert.readAll());
        // The test key is read as an EC key; a null key fails SetUp at once.
        Script.Key = QSslKey(key.readAll(), QSsl::Ec);
        ASSERT_FALSE(Script.Key.isNull());
    }
    QTemporaryDir Dir;
    SmtpTestCerts Certs;
    SmtpResponder::Script Script;
};

TEST_F(MailSenderTls, StartTlsUsedWheneverOfferedWithCertificateChecked)
{
    // STARTTLS must be used whenever it is offered, whatever AllowPlainAuth says.
    for (bool allowPlain : {false, true}) {
        SmtpResponder server(Script);
        MailSettings s = Settings(server.Port());
        s.AllowPlainAuth = allowPlain;
        // The server certificate must chain to the test authority in CaFile.
        s.CaFile = Certs.CaFile;
        const MailResult r = SendAndWait(s, Message());
        ASSERT_EQ(r.Status, MailStatus::Sent) << r.Error.toStdString();
        EXPECT_TRUE(server.TlsAtAuth);
        EXPECT_TRUE(server.TlsAtData);
        // EHLO is sent again after STARTTLS.
        EXPECT_EQ(server.Count("EHLO"), 2);   // again after STARTTLS
        EXPECT_EQ(server.Password, QByteArray(kPassword));
    }
    // A certificate from an authority we do not trust: nothing after STARTTLS.
    SmtpResponder server(Script);
    MailSettings s = Settings(server.Port());
    // CaFile names an authority that did not sign the server certificate.
    s.CaFile = Certs.OtherCaFile;
    const MailResult r = SendAndWait(s, Message());
    EXPECT_EQ(r.Status, MailStatus::ConnectFailed);
    EXPECT_TRUE(server.Password.isEmpty());
    // No AUTH command at all, so the user name never went out either.
    EXPECT_FALSE(server.Received("AUTH"));
}

TEST_F(MailSenderTls, PasswordNeverInClearUnlessAllowed)
{
    struct Case
    {
        const char* name;
        bool offer;          // STARTTLS in the EHLO answer
        bool refuse;         // STARTTLS answered 454
        bool allowPlain;
        MailStatus status;
    };
    // Without STARTTLS, or with it refused, the password goes out only when plain login is
    // allowed.
    const Case cases[] = {
        {"not offered", false, false, false, MailStatus::ConnectFailed},
        {"refused", true, true, false, MailStatus::ConnectFailed},
        {"not offered, plain allowed", false, false, true, MailStatus::Sent},
        {"refused, plain allowed", true, true, true, MailStatus::Sent},
    };
    for (const auto& c : cases) {
        // Each case copies the fixture script and changes only the STARTTLS parts.
        SmtpResponder::Script script = Script;
        script.OfferStartTls = c.offer;
        if (c.refuse)
            script.Refuse[Step::StartTls] = "454 4.7.0 TLS not available";
        SmtpResponder server(script);
        MailSettings s = Settings(server.Port());
        s.AllowPlainAuth = c.allowPlain;
        s.CaFile = Certs.CaFile;
        const MailResult r = SendAndWait(s, Message());
        EXPECT_EQ(r.Status, c.status) << c.name << ": " << r.Error.toStdString();
        // The password reaches the server exactly when plain login is allowed.
        EXPECT_EQ(!server.Password.isEmpty(), c.allowPlain) << c.name;
        EXPECT_EQ(server.GotMessage, c.allowPlain) << c.name;
    }
}

TEST(MailSender, SlowServerStillDelivers)
{
    SmtpResponder::Script script;
    // A DelayMs of 150 stays far below the 5000 ms TimeoutMs from Settings.
    script.DelayMs = 150;
    SmtpResponder server(script);
    const MailResult r = SendAndWait(Settings(server.Port()), Message());
    EXPECT_EQ(r.Status, MailStatus::Sent) << r.Error.toStdString();
    EXPECT_TRUE(server.GotMessage);
}

TEST(MailSender, SilentServerTimesOutByPhase)
{
    // A server that stops answering at a step gives the status of that step's phase.
    const std::pair<Step, MailStatus> cases[] = {
        {Step::Greeting, MailStatus::ConnectFailed},
        {Step::AuthPassword, MailStatus::LoginFailed},
        {Step::Dot, MailStatus::SendFailed},
    };
    for (const auto& [step, status] : cases) {
        SmtpResponder::Script script;
        script.SilentAt = step;
        SmtpResponder server(script);
        MailSettings s = Settings(server.Port());
        // With 800 ms per wait the send must end within 5 s, whichever phase goes silent.
        s.TimeoutMs = 800;
        QElapsedTimer t;
        t.start();
        const MailResult r = SendAndWait(s, Message());
        EXPECT_EQ(r.Status, status) << int(step) << ": " << r.Error.toStdString();
        EXPECT_LT(t.elapsed(), 5000);
    }
}

TEST(MailSender, CancelStopsAWaitingSend)
{
    SmtpResponder::Script script;
    script.SilentAt = Step::Greeting;
    SmtpResponder server(script);
    MailSettings s = Settings(server.Port());
    // A 60 s timeout, so only the cancel flag can end the send within 3 s.
    s.TimeoutMs = 60000;
    std::atomic<bool> cancel{false};
    // The timer fires on this thread's event loop, which WaitFor pumps, and sets the flag that
    // Send reads on the worker.
    QTimer::singleShot(200, [&] { cancel = true; });
    QElapsedTimer t;
    t.start();
    const MailResult r = SendAndWait(s, Message(), &cancel);
    EXPECT_EQ(r.Status, MailStatus::Cancelled);
    EXPECT_LT(t.elapsed(), 3000);
}

TEST(MailSender, BadSettingsAndUnreachableServer)
{
    MailSettings s = Settings(1);   // nothing listens on port 1
    EXPECT_EQ(SendAndWait(s, Message()).Status, MailStatus::ConnectFailed);
    // An empty host must also fail at connect time.
    s.Host.clear();
    EXPECT_EQ(SendAndWait(s, Message()).Status, MailStatus::ConnectFailed);
    SmtpResponder server{SmtpResponder::Script()};
    s = Settings(server.Port());
    // An empty address, one without an at sign, and one with CR LF and a second RCPT command in
    // it; none may be sent.
    for (const char* support : {"", "no-at-sign", "a@b.c>\r\nRCPT TO:<x@y.z"}) {
        s.Support = support;
        EXPECT_NE(SendAndWait(s, Message()).Status, MailStatus::Sent) << support;
    }
    // Checked across all three addresses: no MAIL command reached the server.
    EXPECT_FALSE(server.Received("MAIL"));
}

} // namespace
