#include "TfMailer.h"

#include "content/MailAddress.h"
#include "content/MailMessage.h"
#include "platform/ThreadHandOver.h"
#include "windows/Dialogs.h"
#include "windows/FormButton.h"
#include "windows/MailPasswordStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

TfMailer* fMailer = nullptr;
const QString TfMailer::kPlaceholder = QStringLiteral("Введите свой e-mail");

namespace {

// The character a key press types, as the address field's handler sees it: control
// characters for Ctrl+letter, Backspace (8), Enter (13) and Escape (27); none for keys that
// type nothing (arrows, Delete, Tab).
QChar TypedChar(const QKeyEvent& k)
{
    const int key = k.key();
    if (k.modifiers() & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QChar(char16_t(key - Qt::Key_A + 1));
        return {};
    }
    switch (key) {
    case Qt::Key_Backspace: return QChar(u'\b');
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(u'\r');
    case Qt::Key_Escape: return QChar(char16_t(27));
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return {};
    default: break;
    }
    const QString text = k.text();
    return text.isEmpty() ? QChar() : text.front();
}

} // namespace

TfMailer::TfMailer(const MailSettings& settings, std::function<bool()> isConnected,
                   PasswordSource passwordSource)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint),
      Settings(settings), IsConnectedToInternet(std::move(isConnected)),
      Password(std::move(passwordSource))
{
    setObjectName(QStringLiteral("fMailer"));
    setWindowTitle(QStringLiteral("Написать письмо"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(306, 332);
    CreateControls();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfMailer::~TfMailer()
{
    Cancel = true;
    if (Worker.joinable())
        Worker.join();
    if (fMailer == this)
        fMailer = nullptr;
}

void TfMailer::CreateControls()
{
    lbFrom = new QLabel(QStringLiteral("От кого:"), this);
    lbFrom->setObjectName(QStringLiteral("lbFrom"));
    lbFrom->setGeometry(9, 4, 289, 13);
    edFrom = new QLineEdit(kPlaceholder, this);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edFrom->setGeometry(9, 22, 289, 21);
    edFrom->setMaxLength(100);
    // Its colours are the skin's EDIT colours; while it shows the placeholder the property
    // "placeholder" is true and the skin greys the text.
    edFrom->setProperty("skinSection", QStringLiteral("EDIT"));
    ShowPlaceholderState();
    edFrom->installEventFilter(this);
    connect(edFrom, &QLineEdit::textChanged, this, &TfMailer::edFromChange);

    lbMessage = new QLabel(QStringLiteral("Сообщение:"), this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setGeometry(9, 55, 289, 13);
    mmMessage = new QPlainTextEdit(this);
    mmMessage->setObjectName(QStringLiteral("mmMessage"));
    mmMessage->setGeometry(9, 73, 289, 208);
    mmMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmMessage->setProperty("skinSection", QStringLiteral("EDIT"));

    bSend = FormButton(this, QStringLiteral("Отправить"), "bSend", QRect(8, 299, 137, 25),
                       &TfMailer::bSendClick);
    bCancel = FormButton(this, QStringLiteral("Отмена"), "bCancel", QRect(161, 299, 137, 25),
                         &TfMailer::bCancelClick);
}

TfMailer* TfMailer::ShowMailer(const MailSettings& settings, std::function<bool()> isConnected,
                               PasswordSource passwordSource)
{
    if (!fMailer)
        fMailer = new TfMailer(settings, std::move(isConnected), std::move(passwordSource));
    fMailer->show();
    fMailer->raise();
    fMailer->activateWindow();
    return fMailer;
}

void TfMailer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfMailer::FormShow()
{
    FirstLetter = true;
    Letter.clear();
}

void TfMailer::closeEvent(QCloseEvent* event)
{
    if (Sending) {   // the window is disabled until the send ends
        event->ignore();
        return;
    }
    event->accept();   // WA_DeleteOnClose destroys it
    if (fMailer == this)
        fMailer = nullptr;
}

bool TfMailer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edFrom && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (edFromKeyDown(key->key()))
            return true;
        const QChar typed = TypedChar(*key);
        if (!typed.isNull() && !edFromKeyPress(typed))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfMailer::edFromKeyPress(QChar typed)
{
    if (IsAddressChar(typed)) {
        Letter = typed;
        return true;
    }
    // Everything else but Backspace is swallowed: blanks, commas, Cyrillic, Enter and the
    // control characters of copy, cut and paste.
    return typed == u'\b';
}

bool TfMailer::edFromKeyDown(int key)
{
    if (key != Qt::Key_Backspace && key != Qt::Key_Delete)
        return false;
    Letter.clear();
    if (edFrom->text() != kPlaceholder)
        return false;
    edFrom->clear();   // the change handler puts the placeholder back
    return true;
}

// Marks the address field as showing the placeholder or typed text, for the skin's colours.
void TfMailer::ShowPlaceholderState()
{
    const bool placeholder = edFrom->text() == kPlaceholder;
    if (edFrom->property("placeholder").toBool() == placeholder && edFrom->property("placeholder").isValid())
        return;
    edFrom->setProperty("placeholder", placeholder);
    edFrom->style()->unpolish(edFrom);
    edFrom->style()->polish(edFrom);
    edFrom->update();
}

void TfMailer::edFromChange()
{
    ShowPlaceholderState();
    const QString text = edFrom->text();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == kPlaceholder) {
        if (text != kPlaceholder)
            edFrom->setText(kPlaceholder);
        FirstLetter = true;
        return;
    }
    if (!FirstLetter)
        return;
    // Cleared before the text is replaced, so that a change without a typed letter (a paste)
    // lands back on the placeholder with FirstLetter set rather than left half-done.
    FirstLetter = false;
    edFrom->setText(Letter);
    edFrom->deselect();
    edFrom->setCursorPosition(int(edFrom->text().size()));
}

void TfMailer::bSendClick()
{
    const QString address = edFrom->text();
    if (IsConnectedToInternet && !IsConnectedToInternet())
        ShowMessage(QStringLiteral("Отсутствует соединение с Интернетом"));
    else if (address.trimmed().isEmpty() || address.trimmed() == kPlaceholder)
        ShowMessage(QStringLiteral("Пустой e-mail или сообщение"));
    else if (mmMessage->toPlainText().trimmed().isEmpty())
        ShowMessage(QStringLiteral("Пустой e-mail или сообщение"));
    else if (!IsValidEmail(address))
        ShowMessage(QStringLiteral("Некорректный e-mail"));
    else
        SendFeedback();
}

void TfMailer::bCancelClick()
{
    close();
}

void TfMailer::SendFeedback()
{
    Sending = true;
    setEnabled(false);
    const QString typed = MailPasswordStore::RunPassword();
    if (!typed.isEmpty()) {
        UsesRunPassword = true;
        StartSending(typed);
        return;
    }
    QPointer<TfMailer> self(this);
    auto reply = [self](MailPasswordStore::Answer answer, const QString& password, const QString& detail) {
        if (self)
            self->PasswordAnswered(answer, password, detail);
    };
    if (Password)
        Password(this, reply);
    else
        MailPasswordStore::Read(this, reply);
}

void TfMailer::PasswordAnswered(MailPasswordStore::Answer answer, const QString& password,
                                const QString& detail)
{
    if (answer == MailPasswordStore::Answer::Found) {
        UsesRunPassword = false;
        StartSending(password);
        return;
    }
    AskPassword(answer == MailPasswordStore::Answer::NotSet, detail);
}

// The store has no password for us, or cannot be reached: the listener types it. A stored
// one is saved for next time; otherwise it is kept for this run only, and the box says so.
void TfMailer::AskPassword(bool storeReachable, const QString& detail)
{
    Sending = false;
    setEnabled(true);
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("dlgPassword"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Пароль почты"));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setOkButtonText(QStringLiteral("Отправить"));
    dialog->setCancelButtonText(QStringLiteral("Отмена"));
    const QString ask = QStringLiteral("Пароль почтового ящика:");
    if (storeReachable)
        dialog->setLabelText(QStringLiteral("Пароль почты ещё не сохранён. Он будет сохранён в "
                                            "хранилище паролей.\n\n") + ask);
    else
        dialog->setLabelText(QStringLiteral("Пароль не удастся сохранить: он будет использован "
                                            "только до закрытия программы.\n")
                             + detail.section(u'\n', 0, 0) + QStringLiteral("\n\n") + ask);
    connect(dialog, &QInputDialog::textValueSelected, this, [this, storeReachable](const QString& typed) {
        if (typed.isEmpty())
            return;
        if (storeReachable) {
            // Saved in the background; should that fail, the password still serves this run.
            MailPasswordStore::Write(this, typed, [](MailPasswordStore::Answer, const QString&) {});
        }
        MailPasswordStore::SetRunPassword(typed);
        UsesRunPassword = true;
        Sending = true;
        setEnabled(false);
        StartSending(typed);
    });
    dialog->open();
}

// Runs the exchange on a worker thread; its result comes back to SendFinished on this thread.
// The destructor cancels and joins the worker, so `this` outlives it.
void TfMailer::StartSending(const QString& password)
{
    const QByteArray message = MailMessage::Build(
        Settings.Support, MailMessage::FeedbackSubject(edFrom->text()), mmMessage->toPlainText(),
        QDateTime::currentDateTime());
    Cancel = false;
    Worker = std::thread([this, settings = Settings, password, message] {
        const MailResult result = MailSender::Send(settings, password, message, &Cancel);
        ThreadHandOver::Queue(this, [this, result] { SendFinished(result); });
    });
}

void TfMailer::SendFinished(const MailResult& result)
{
    if (Worker.joinable())
        Worker.join();
    Sending = false;
    setEnabled(true);
    switch (result.Status) {
    case MailStatus::Sent:
        close();
        break;
    case MailStatus::LoginFailed:
        // A typed password the server refuses is asked again on the next send.
        if (UsesRunPassword)
            MailPasswordStore::SetRunPassword(QString());
        [[fallthrough]];
    case MailStatus::ConnectFailed:
    case MailStatus::NoLogin:
    case MailStatus::SendFailed:
        ShowMessage(QStringLiteral("Ошибка отправки\n") + result.Error);
        break;
    case MailStatus::Cancelled:
        break;
    }
}

void TfMailer::ShowMessage(const QString& text)
{
    if (OnMessage)
        OnMessage(text);
    else
        Dialogs::Show(this, Dialogs::Kind::Warning, QStringLiteral("Orvanta"), text);
}
