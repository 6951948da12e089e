#pragma once
// The feedback window: the listener types an e-mail address and a message, and the window sends
// the message to the label's support mailbox with the address in the subject.
//
// Use (UI thread only), from the menu entry "Контакты":
//   TfMailer::ShowMailer(MailSettings::From(installSettings), isConnected);
// At most one window exists (`fMailer`); it is a top-level window with its own taskbar entry,
// destroyed when closed. Sending runs on a worker thread; the window is disabled meanwhile and
// closes itself after a successful send.
#include "content/MailSender.h"
#include "content/MailSettings.h"
#include "windows/MailPasswordStore.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfMailer : public QWidget
{
    Q_OBJECT
public:
    // The placeholder that stands in the address field whenever it would be empty.
    static const QString kPlaceholder;

    // Hands over the mail password: calls the reply once, later or at once, with what the
    // secret store answered (see MailPasswordStore).
    using PasswordReply = MailPasswordStore::Reply;
    using PasswordSource = std::function<void(QObject* context, PasswordReply reply)>;

    // `isConnected` answers whether the Internet is reachable; `passwordSource` empty means the
    // system's secret store.
    TfMailer(const MailSettings& settings, std::function<bool()> isConnected,
             PasswordSource passwordSource = {});
    ~TfMailer() override;

    // Shows the open window, or creates and shows a new one. Returns `fMailer`.
    static TfMailer* ShowMailer(const MailSettings& settings, std::function<bool()> isConnected,
                                PasswordSource passwordSource = {});

    // How the window shows a message to the listener; unset: a message box. Tests replace it.
    std::function<void(const QString& text)> OnMessage;

    bool IsSending() const { return Sending; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void FormShow();
    // Returns whether the typed character goes into the field.
    bool edFromKeyPress(QChar typed);
    // Returns whether the key was dealt with and goes no further.
    bool edFromKeyDown(int key);
    void edFromChange();
    void bSendClick();
    void bCancelClick();
    void SendFeedback();
    void PasswordAnswered(MailPasswordStore::Answer answer, const QString& password,
                          const QString& detail);
    void AskPassword(bool storeReachable, const QString& detail);
    void StartSending(const QString& password);
    void ShowPlaceholderState();
    void SendFinished(const MailResult& result);
    void ShowMessage(const QString& text);

    bool FirstLetter = true;
    QString Letter;
    bool Sending = false;
    bool UsesRunPassword = false;   // the password of this send was typed, not stored

    QLabel* lbFrom = nullptr;
    QLineEdit* edFrom = nullptr;
    QLabel* lbMessage = nullptr;
    QPlainTextEdit* mmMessage = nullptr;
    QPushButton* bSend = nullptr;
    QPushButton* bCancel = nullptr;

    MailSettings Settings;
    std::function<bool()> IsConnectedToInternet;
    PasswordSource Password;
    std::thread Worker;
    std::atomic<bool> Cancel{false};
};

// The open feedback window, nullptr when there is none.
extern TfMailer* fMailer;
