// The mail password in a real Secret Service: gnome-keyring-daemon on a private session bus.
// `orvanta --set-mail-password` stores it, the feedback window sends with it to aiosmtpd, and it
// is in no file of the program folder. Without a Secret Service both ends fail cleanly.
#include "platform/ProgramFolder.h"
#include "support/Aiosmtpd.h"
#include "support/Require.h"
#include "support/SecretService.h"
#include "support/TestEnv.h"
#include "windows/MailPasswordStore.h"
#include "windows/TfMailer.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The password mixes Latin and Cyrillic letters, so its UTF-8 and UTF-16 bytes differ from each
// other. FilesHolding looks for both forms, and the child output is searched for it as text.
const QString kPassword = QString::fromUtf8("Kl4dovaya-пароль-77");

// Holds the result of one child process. code stays -1 when the child never started, timed out or
// crashed; output holds stdout and stderr together.
struct ChildRun {
    int code = -1;
    QString output;
};

// Runs `program` with `args` in `env`, feeding it `input`.
ChildRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QByteArray& input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    // With the channels merged, readAll returns stdout and stderr as one stream, and the tests
    // search that stream for both messages and the password.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A program that does not start yields the default ChildRun: code -1 and empty output.
    if (!p.waitForStarted(5000))
        return {};
    // The input is written before the write channel is closed, so a child reading a line from
    // stdin gets the text and then end of input.
    p.write(input);
    p.closeWriteChannel();
    // After 60 s the child is killed and reported as code -1 with whatever output it gave.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        return {-1, QString::fromUtf8(p.readAll())};
    }
    // A crash also counts as -1, so only a normal exit passes the callers' checks on the exit
    // code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The program folder of a test: a copy of the executable with the shipped options.ini, so that
// the folder is its own.
QString CopyProgram(const QTemporaryDir& dir)
{
    // The && skips the options.ini copy if the executable copy failed. An empty string means
    // either copy failed, and the callers assert against it.
    const QString exe = dir.filePath(QStringLiteral("orvanta"));
    const bool copied = QFile::copy(TestEnv::ProgramDir() + QStringLiteral("/orvanta"), exe)
                        && QFile::copy(TestEnv::SourceDir() + QStringLiteral("/resources/shipped/options.ini"),
                                       dir.filePath(QStringLiteral("options.ini")));
    return copied ? exe : QString();
}

// Files below `folder` whose bytes hold `text` (as UTF-8 or UTF-16).
QStringList FilesHolding(const QString& folder, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // This is the UTF-16 form in QString's in-memory byte order, two bytes per code unit.
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QStringList found;
    // Hidden files and subfolders are searched too, so a store written under a dot-folder inside
    // the program folder would still be found.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // Files that cannot be opened are skipped, not reported.
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            if (bytes.contains(utf8) || bytes.contains(utf16))
                found << f.fileName();
        }
    }
    return found;
}

// Both keyring tests need a private D-Bus, so each checks for these programs through
// ORV_REQUIRE_PROGRAM before starting one.
void RequireComponents()
{
    ORV_REQUIRE_PROGRAM("dbus-daemon");
    ORV_REQUIRE_PROGRAM("dbus-send");
}

} // namespace

// Runs in three stages. A copied program stores the password it reads from stdin, a child run of
// this test binary sends mail with it to a local aiosmtpd, and then the copied folder is searched
// for the password.
TEST(SecretStore, SetMailPasswordStoresItAndTheMailerSendsWithIt)
{
    RequireComponents();
    ORV_REQUIRE_PROGRAM("gnome-keyring-daemon");
    ORV_REQUIRE_COMPONENT("python3-aiosmtpd", AiosmtpdServer::Installed());
    PrivateSecretService secrets;
    // Start(true) brings up the bus with the keyring; the no-service test below uses Start(false).
    ASSERT_TRUE(secrets.Start(true)) << secrets.Error().toStdString();
    QTemporaryDir program;
    const QString exe = CopyProgram(program);
    ASSERT_FALSE(exe.isEmpty());

    // The password arrives on stdin followed by a newline. The output must confirm the save and
    // must never echo the password back.
    const ChildRun set = RunProgram(exe, {QStringLiteral("--set-mail-password")}, secrets.Environment(), kPassword.toUtf8() + "\n");
    EXPECT_EQ(set.code, 0) << set.output.toStdString();
    EXPECT_TRUE(set.output.contains(QString::fromUtf8("Пароль почты сохранён"))) << set.output.toStdString();
    EXPECT_FALSE(set.output.contains(kPassword));

    AiosmtpdServer server;
    // The server expects login box with the same password, so a delivered message shows that the
    // stored password reached the mailer.
    const quint16 port = server.Start(QStringLiteral("box"), kPassword);
    ASSERT_NE(port, 0);
    QProcessEnvironment env = secrets.Environment();
    env.insert(QStringLiteral("ORV_SMTP_PORT"), QString::number(port));
    env.insert(QStringLiteral("ORV_PROGRAM_FOLDER"), program.path());
    // The mailer runs in a child process of this same test binary, with the disabled child test
    // chosen by filter. It therefore reads the store on the private bus from
    // secrets.Environment(), with ORV_SMTP_PORT and ORV_PROGRAM_FOLDER added.
    const ChildRun send = RunProgram(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_also_run_disabled_tests"),
                                 QStringLiteral("--gtest_filter=SecretStoreChild.DISABLED_MailerSendsWithTheStoredPassword")},
                                env);
    EXPECT_EQ(send.code, 0) << send.output.toStdString();
    // Waits up to 30 s for the message the server received.
    const QJsonObject got = server.NextMessage(30000);
    EXPECT_EQ(got[QStringLiteral("login")].toString(), QStringLiteral("box"));
    EXPECT_EQ(got[QStringLiteral("body")].toString(), QStringLiteral("Keychain test\n"));
    EXPECT_FALSE(send.output.contains(kPassword));

    EXPECT_TRUE(QFile::exists(program.filePath(QStringLiteral("options.ini"))));
    // options.ini must still be present, and no file in the copied folder may hold the password in
    // either encoding.
    EXPECT_EQ(FilesHolding(program.path(), kPassword), QStringList());
}

// The child half (disabled on its own): the feedback window of a program whose secret store holds
// the password, sending to the server named by ORV_SMTP_PORT.
TEST(SecretStoreChild, DISABLED_MailerSendsWithTheStoredPassword)
{
    // Points the program folder at the copy the parent made; the override is cleared again at the
    // end.
    ProgramFolder::SetOverride(qEnvironmentVariable("ORV_PROGRAM_FOLDER"));
    MailSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = quint16(qEnvironmentVariableIntValue("ORV_SMTP_PORT"));
    s.User = QStringLiteral("box");
    s.Helo = QStringLiteral("orvanta.test");
    s.Support = QStringLiteral("support@label.test");
    s.AllowPlainAuth = true;
    s.TimeoutMs = 20000;
    QStringList messages;
    // window is a QPointer, so it turns null once the window is deleted after a successful send.
    QPointer<TfMailer> window = TfMailer::ShowMailer(s, [] { return true; });
    ASSERT_TRUE(window);
    // Collects every message the window would show; an empty list at the end means no error was
    // reported.
    window->OnMessage = [&](const QString& text) { messages << text; };
    auto* from = window->findChild<QLineEdit*>(QStringLiteral("edFrom"));
    auto* message = window->findChild<QPlainTextEdit*>(QStringLiteral("mmMessage"));
    auto* send = window->findChild<QPushButton*>(QStringLiteral("bSend"));
    ASSERT_TRUE(from && message && send);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    from->setFocus();
    // The sender address is typed key by key into the focused field, while the body is set
    // directly.
    QTest::keyClicks(from, QStringLiteral("listener@mail.test"));
    message->setPlainText(QStringLiteral("Keychain test"));
    QTest::mouseClick(send, Qt::LeftButton);
    // A sent mail closes the window; a failure shows a message and leaves it open.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return !window || !messages.isEmpty(); }, 40000));
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(window);
    ProgramFolder::SetOverride({});
}

// Uses a bus with no Secret Service. Storing from the command line and reading in-process must
// both end in an error, and the password must never appear in output or in the folder.
TEST(SecretStore, WithoutASecretServiceBothEndsFailCleanly)
{
    RequireComponents();
    PrivateSecretService bus;
    ASSERT_TRUE(bus.Start(false)) << bus.Error().toStdString();
    QTemporaryDir program;
    const QString exe = CopyProgram(program);
    ASSERT_FALSE(exe.isEmpty());
    const ChildRun set = RunProgram(exe, {QStringLiteral("--set-mail-password")}, bus.Environment(), kPassword.toUtf8() + "\n");
    // Expects exit code 1 and a message about the password store.
    EXPECT_EQ(set.code, 1) << set.output.toStdString();
    EXPECT_TRUE(set.output.contains(QString::fromUtf8("Хранилище паролей"))) << set.output.toStdString();
    EXPECT_FALSE(set.output.contains(kPassword));
    // An empty line is refused with its own message and also exits with code 1.
    const ChildRun empty = RunProgram(exe, {QStringLiteral("--set-mail-password")}, bus.Environment(), "\n");
    EXPECT_EQ(empty.code, 1);
    EXPECT_TRUE(empty.output.contains(QString::fromUtf8("Пароль не введён"))) << empty.output.toStdString();

    // The read runs as a child test on the same bus. The parent sees the child's assertions only
    // through its exit code and the passed-test line in its output.
    const ChildRun read = RunProgram(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_also_run_disabled_tests"),
                                 QStringLiteral("--gtest_filter=SecretStoreChild.DISABLED_ReadAnswersWithAnError")},
                                bus.Environment());
    EXPECT_EQ(read.code, 0) << read.output.toStdString();
    EXPECT_TRUE(read.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << read.output.toStdString();
    EXPECT_EQ(FilesHolding(program.path(), kPassword), QStringList());
}

// The child half (disabled on its own): reading from a bus without a Secret Service.
TEST(SecretStoreChild, DISABLED_ReadAnswersWithAnError)
{
    // context must stay alive until the answer arrives, which the wait below ensures.
    QObject context;
    bool answered = false;
    MailPasswordStore::Answer answer = MailPasswordStore::Answer::Found;
    QString password, error;
    MailPasswordStore::Read(&context, [&](MailPasswordStore::Answer a, const QString& p, const QString& e) {
        answered = true;
        answer = a;
        password = p;
        error = e;
    });
    // The answer comes asynchronously; WaitFor lets events run for up to 30 s until the callback
    // has fired.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return answered; }, 30000));
    // Without a service the answer is Unreachable, with an empty password and an error text
    // starting with the store-unavailable message.
    EXPECT_EQ(answer, MailPasswordStore::Answer::Unreachable);
    EXPECT_TRUE(password.isEmpty());
    EXPECT_TRUE(error.startsWith(QString::fromUtf8("Хранилище паролей недоступно"))) << error.toStdString();
}
