#include "TfMailer.h"

#include "content/MailAddress.h"
#include "content/MailMessage.h"
#include "windows/MailPasswordStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

TfMailer* fMailer = nullptr;
const QString TfMailer::kPlaceholder = QStringLiteral("Введите свой e-mail");

namespace {

const char* const kEditColours =
    "background-color: rgb(26, 26, 26); color: rgb(157, 157, 157);";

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
    edFrom->setStyleSheet(QStringLiteral("QLineEdit#edFrom { %1 }").arg(kEditColours));
    edFrom->installEventFilter(this);
    connect(edFrom, &QLineEdit::textChanged, this, &TfMailer::edFromChange);

    lbMessage = new QLabel(QStringLiteral("Сообщение:"), this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setGeometry(9, 55, 289, 13);
    mmMessage = new QPlainTextEdit(this);
    mmMessage->setObjectName(QStringLiteral("mmMessage"));
    mmMessage->setGeometry(9, 73, 289, 208);
    mmMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmMessage->setStyleSheet(QStringLiteral("QPlainTextEdit#mmMessage { %1 }").arg(kEditColours));

    bSend = new QPushButton(QStringLiteral("Отправить"), this);
    bSend->setObjectName(QStringLiteral("bSend"));
    bSend->setGeometry(8, 299, 137, 25);
    connect(bSend, &QPushButton::clicked, this, &TfMailer::bSendClick);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(161, 299, 137, 25);
    connect(bCancel, &QPushButton::clicked, this, &TfMailer::bCancelClick);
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

void TfMailer::edFromChange()
{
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
    QPointer<TfMailer> self(this);
    auto reply = [self](const QString& password, const QString& error) {
        if (!self)
            return;
        if (error.isEmpty())
            self->StartSending(password);
        else
            self->SendFinished({MailStatus::LoginFailed, error});
    };
    if (Password)
        Password(this, reply);
    else
        MailPasswordStore::Read(this, reply);
}

// Runs the exchange on a worker thread; its result comes back to SendFinished on this thread.
// The destructor cancels and joins the worker, so `this` outlives it.
void TfMailer::StartSending(const QString& password)
{
    const QByteArray message = MailMessage::Build(
        Settings.Support, MailMessage::FeedbackSubject(edFrom->text()), mmMessage->toPlainText(),
        QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    Cancel = false;
    Worker = std::thread([this, settings = Settings, password, message] {
        const MailResult result = MailSender::Send(settings, password, message, &Cancel);
        QMetaObject::invokeMethod(this, [this, result] { SendFinished(result); },
                                  Qt::QueuedConnection);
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
    case MailStatus::ConnectFailed:
    case MailStatus::LoginFailed:
        ShowMessage(result.Error);
        break;
    case MailStatus::NoLogin:
    case MailStatus::SendFailed:
        ShowMessage(QStringLiteral("Ошибка отправки"));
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
        QMessageBox::warning(this, QApplication::applicationName(), text);
}
