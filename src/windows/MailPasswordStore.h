#pragma once
// The mail account's password in the system's secret store (the Secret Service of the desktop,
// which GNOME Keyring or KWallet provides, reached over D-Bus through QtKeychain). It is never
// written to options.ini, never logged and never shown. Every store operation is a request
// that answers later on the calling thread; nothing waits for the store.
#include <QString>
#include <functional>

class QObject;

class MailPasswordStore
{
public:
    enum class Answer
    {
        Found,        // the password is in `password`
        NotSet,       // the store works but holds no mail password
        Unreachable,  // no secret store could be reached; `detail` says what is missing
    };
    // Called once; `detail` is a Russian text for the listener (empty when Found).
    using Reply = std::function<void(Answer answer, const QString& password, const QString& detail)>;
    // Called once with an empty text on success, else with a Russian error text.
    using WriteReply = std::function<void(Answer answer, const QString& detail)>;

    // Reads the password; `reply` runs later on the calling (UI) thread, unless `context` is
    // destroyed first. Gives up after `timeoutMs` as Unreachable.
    static void Read(QObject* context, Reply reply, int timeoutMs = 20000);

    // Stores `password`; `reply` runs later on the calling thread, unless `context` is gone.
    static void Write(QObject* context, const QString& password, WriteReply reply,
                      int timeoutMs = 20000);

    // A password typed by the listener while the store could not keep it: held in memory for
    // this run of the program only. Empty when there is none.
    static QString RunPassword();
    static void SetRunPassword(const QString& password);

    // What is missing when the store cannot be reached, and how to start it, in Russian.
    static QString MissingStoreText();

    // `orvanta --set-mail-password`: reads one line from standard input (without echo on a
    // terminal), stores it and ends the running QCoreApplication's loop with the exit code.
    // Errors go to standard error. Call before QCoreApplication::exec().
    static void SetFromStandardInput();
};
