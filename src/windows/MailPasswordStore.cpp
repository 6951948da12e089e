#include "MailPasswordStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

#ifdef ORV_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace {

const QString kService = QStringLiteral("Orvanta");
const QString kKey = QStringLiteral("mail");

QString StoreError(const QString& detail)
{
    return QStringLiteral("Хранилище паролей недоступно: ") + detail;
}

// One line of standard input, typed without echo when it is a terminal.
std::string ReadSecretLine()
{
    termios saved{};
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
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

void MailPasswordStore::Read(QObject* context, Reply reply)
{
#ifdef ORV_HAVE_KEYCHAIN
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(kKey);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, reply](QKeychain::Job*) {
        if (job->error() == QKeychain::NoError)
            reply(job->textData(), {});
        else if (job->error() == QKeychain::EntryNotFound)
            reply({}, QStringLiteral("Пароль почты не задан (orvanta --set-mail-password)"));
        else
            reply({}, StoreError(job->errorString()));
    });
    job->start();
#else
    QTimer::singleShot(0, context, [reply] { reply({}, StoreError(QStringLiteral("нет QtKeychain"))); });
#endif
}

QString MailPasswordStore::Write(const QString& password, int timeoutMs)
{
#ifdef ORV_HAVE_KEYCHAIN
    QEventLoop loop;
    QString error = StoreError(QStringLiteral("нет ответа"));
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(kKey);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        error = job->error() == QKeychain::NoError ? QString() : StoreError(job->errorString());
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return error;
#else
    Q_UNUSED(password);
    Q_UNUSED(timeoutMs);
    return StoreError(QStringLiteral("нет QtKeychain"));
#endif
}

int MailPasswordStore::SetFromStandardInput()
{
    std::string line = ReadSecretLine();
    if (line.empty()) {
        std::cerr << "Пароль не введён\n";
        return 1;
    }
    QString password = QString::fromUtf8(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    const QString error = Write(password);
    password.fill(u'\0');
    if (!error.isEmpty()) {
        std::cerr << error.toStdString() << "\n";
        return 1;
    }
    std::cerr << "Пароль почты сохранён\n";
    return 0;
}
