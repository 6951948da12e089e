/*
 * Keeps the mail password in the desktop's secret store through QtKeychain under one fixed service
 * and key, and keeps a copy for the current run in a static string. Read and Write never answer
 * before they return: the reply comes from the event loop, triggered by the job's end, an absent
 * session bus or the deadline. A shared Once lets only the first of these through. Replies are
 * delivered through `context`, so none arrives after it is destroyed. SetFromStandardInput reads
 * one line, stores it and ends the event loop with the outcome as exit status.
 */
#include "MailPasswordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Orvanta");
const QString kKey = QStringLiteral("mail");

QString& RunPasswordSlot()
{
    static QString password;
    return password;
}

// Whether a D-Bus session bus can be found without starting one: its address in the
// environment, or the usual socket in the runtime folder.
bool HaveSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

// The store's own error (in English, from D-Bus or the keyring) goes after a line break.
QString Unreachable(const QString& technical)
{
    QString text = MailPasswordStore::MissingStoreText();
    if (!technical.isEmpty())
        text += QStringLiteral("\n\n") + technical;
    return text;
}

// One line of standard input, typed without echo when it is a terminal.
std::string ReadSecretLine()
{
    termios saved{};
    // Only a terminal gets the prompt and hidden echo; piped input is read as it comes, and the
    // settings are restored only if they were changed.
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        std::fputs("Пароль почты: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    // Input ending in CR LF leaves the CR, which is dropped here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Runs `answer` once: the first of the job's end and the deadline wins.
template <class F> struct Once
{
    F Call;
    bool Done = false;
    // Later calls, such as the deadline firing after the job already answered, do nothing.
    template <class... A> void operator()(A&&... a)
    {
        if (Done)
            return;
        Done = true;
        Call(std::forward<A>(a)...);
    }
};

} // namespace

QString MailPasswordStore::MissingStoreText()
{
    if (!HaveSessionBus())
        return QStringLiteral(
            "Хранилище паролей недоступно: нет сеансовой шины D-Bus (программа запущена вне "
            "сеанса рабочего стола). Запустите её в сеансе рабочего стола, где работает "
            "GNOME Keyring или KWallet.");
    return QStringLiteral(
        "Хранилище паролей недоступно: в сеансе не запущена служба Secret Service. Установите "
        "и запустите GNOME Keyring (пакет gnome-keyring) или KWallet, затем повторите.");
}

QString MailPasswordStore::RunPassword()
{
    return RunPasswordSlot();
}

void MailPasswordStore::SetRunPassword(const QString& password)
{
    RunPasswordSlot().fill(u'\0');
    RunPasswordSlot() = password;
}

void MailPasswordStore::Read(QObject* context, Reply reply, int timeoutMs)
{
    auto once = std::make_shared<Once<Reply>>(Once<Reply>{std::move(reply)});
    // The deadline is armed before anything else and stays armed after an answer; Once makes its
    // late call harmless.
    QTimer::singleShot(timeoutMs, context, [once] {
        (*once)(Answer::Unreachable, QString(), Unreachable(QStringLiteral("no answer")));
    });
    if (!HaveSessionBus()) {
        // Without a bus QtKeychain would try to start one with dbus-launch.
        QTimer::singleShot(0, context, [once] { (*once)(Answer::Unreachable, QString(), Unreachable({})); });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(kKey);
    // With no insecure fallback, a missing secret store makes the job report an error instead of
    // keeping the password elsewhere.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, once](QKeychain::Job*) {
        // A missing entry is reported as NotSet, apart from an unreachable store; any other error
        // becomes Unreachable with the store's own text.
        if (job->error() == QKeychain::NoError)
            (*once)(Answer::Found, job->textData(), QString());
        else if (job->error() == QKeychain::EntryNotFound)
            (*once)(Answer::NotSet, QString(), QStringLiteral("Пароль почты не сохранён"));
        else
            (*once)(Answer::Unreachable, QString(), Unreachable(job->errorString()));
    });
    job->start();
}

void MailPasswordStore::Write(QObject* context, const QString& password, WriteReply reply,
                              int timeoutMs)
{
    auto once = std::make_shared<Once<WriteReply>>(Once<WriteReply>{std::move(reply)});
    QTimer::singleShot(timeoutMs, context, [once] {
        (*once)(Answer::Unreachable, Unreachable(QStringLiteral("no answer")));
    });
    if (!HaveSessionBus()) {
        QTimer::singleShot(0, context, [once] { (*once)(Answer::Unreachable, Unreachable({})); });
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(kKey);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, once](QKeychain::Job*) {
        // Success is reported as Answer::Found with an empty detail.
        if (job->error() == QKeychain::NoError)
            (*once)(Answer::Found, QString());
        else
            (*once)(Answer::Unreachable, Unreachable(job->errorString()));
    });
    job->start();
}

void MailPasswordStore::SetFromStandardInput()
{
    std::string line = ReadSecretLine();
    if (line.empty()) {
        std::cerr << "Пароль не введён\n";
        // Exit is queued because QCoreApplication::exit does nothing before the event loop runs.
        QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
        return;
    }
    QString password = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // The byte copy is zeroed once converted.
    std::fill(line.begin(), line.end(), '\0');
    // The application object is the context, so the reply stays connected for the whole run; it
    // ends the loop with 0 on success and 1 otherwise.
    Write(QCoreApplication::instance(), password, [](Answer answer, const QString& detail) {
        if (answer != Answer::Found) {
            std::cerr << "Пароль почты не сохранён.\n" << detail.toStdString() << "\n";
            QCoreApplication::exit(1);
            return;
        }
        std::cerr << "Пароль почты сохранён\n";
        QCoreApplication::exit(0);
    });
    password.fill(u'\0');
}
