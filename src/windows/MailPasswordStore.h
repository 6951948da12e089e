#pragma once
// The mail account's password in the system's secret store (Secret Service through QtKeychain).
// It is never written to options.ini, never logged and never shown.
#include <QString>
#include <functional>

class QObject;

class MailPasswordStore
{
public:
    // Called once with the password, or with an empty password and an error text.
    using Reply = std::function<void(const QString& password, const QString& error)>;

    // Reads the password without blocking; `reply` runs later on the calling (UI) thread,
    // unless `context` is destroyed first. Without a secret store it reports an error.
    static void Read(QObject* context, Reply reply);

    // Stores `password`, waiting for the store (a local event loop, at most `timeoutMs`).
    // Returns an error text, empty on success. Needs a Q(Core)Application.
    static QString Write(const QString& password, int timeoutMs = 30000);

    // `orvanta --set-mail-password`: reads one line from standard input (without echo on a
    // terminal) and stores it. Returns the process exit code; errors go to standard error.
    static int SetFromStandardInput();
};
