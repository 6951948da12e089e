// The feedback window: its controls, the placeholder in the address field driven by key
// events, the checks before sending, sending against the scripted SMTP responder without
// blocking the UI thread, one window at a time, and the secret store without a session bus.
// The store in a real Secret Service: SecretStore_test.cpp.
#include "support/SmtpResponder.h"
#include "support/TestEnv.h"
#include "windows/MailPasswordStore.h"
#include "windows/TfMailer.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Step = SmtpResponder::Step;
using Answer = MailPasswordStore::Answer;

// One feedback window with its controls, a recorded message list and a counted password source.
class Mailer : public ::testing::Test
{
protected:
    // Opens the window through ShowMailer with two hooks: a connectivity check that reads
    // Connected at the moment Send is clicked, and a password source that answers at once from
    // StoreAnswer. It then routes shown texts into Messages, looks up the controls by object name,
    // waits until the window is exposed and puts focus on the address field.
    void Open(const MailSettings& settings = MailSettings())
    {
        Window = TfMailer::ShowMailer(
            settings, [this] { return Connected; },
            [this](QObject*, TfMailer::PasswordReply reply) {
                // Counted on every call, so a test can show that the checks stop before the store
                // is consulted, or that a run password skips it.
                ++PasswordAsked;
                // Found yields the password "pw" with an empty detail. Any other answer yields an
                // empty password and the store's unavailability text, which the password dialog
                // later quotes.
                reply(StoreAnswer, StoreAnswer == Answer::Found ? QStringLiteral("pw") : QString(),
                      StoreAnswer == Answer::Found ? QString() : QStringLiteral("Хранилище паролей недоступно"));
            });
        // Every text the window would show the user lands here in order, so tests compare lists
        // instead of hunting for message boxes.
        Window->OnMessage = [this](const QString& text) { Messages << text; };
        From = Window->findChild<QLineEdit*>("edFrom");
        Message = Window->findChild<QPlainTextEdit*>("mmMessage");
        Send = Window->findChild<QPushButton*>("bSend");
        ASSERT_TRUE(From && Message && Send);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
        // Activation and focus make the address field receive key events as it would after a real
        // open.
        Window->activateWindow();
        From->setFocus();
    }
    // Resets state that outlives a test: the run password kept by the password dialog, the
    // application stylesheet and the window itself.
    void TearDown() override
    {
        MailPasswordStore::SetRunPassword(QString());
        qApp->setStyleSheet(QString());
        // Deleting a null QPointer's data does nothing, so tests that already closed or deleted
        // the window reach this point unharmed.
        delete Window.data();
        // The window must clear the global fMailer when destroyed, or the next ShowMailer would
        // return a dangling window.
        EXPECT_EQ(fMailer, nullptr);
    }
    void Type(const QString& text) { QTest::keyClicks(From, text); }
    // Types characters outside ASCII, which QTest's key tables do not know.
    void TypeText(const QString& text)
    {
        for (QChar c : text) {
            // The key code is the upper-case code point and the event text is the character
            // itself, which is what a line edit inserts from.
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(From, &press);
            QApplication::sendEvent(From, &release);
        }
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(From, key, mods); }

    // QPointer becomes null when the window deletes itself after a successful send or Cancel,
    // which tests poll with Window.isNull().
    QPointer<TfMailer> Window;
    QLineEdit* From = nullptr;
    QPlainTextEdit* Message = nullptr;
    QPushButton* Send = nullptr;
    // Read by the hook on each click, so a test may change it after Open and before Send.
    bool Connected = true;
    // Chooses the answer of the counted password source; Unreachable drives the window into asking
    // for the password itself.
    Answer StoreAnswer = Answer::Found;
    int PasswordAsked = 0;
    QStringList Messages;
};

TEST_F(Mailer, WindowControlsAndCaptions)
{
    Open();
    EXPECT_EQ(Window->windowTitle(), QString("Написать письмо"));
    EXPECT_EQ(Window->size(), QSize(306, 332));
    EXPECT_EQ(Window->parentWidget(), nullptr);   // own taskbar entry
    // The masked type must be a plain Window, not a Dialog or Tool, for the window to get its own
    // taskbar entry.
    EXPECT_EQ(Window->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(Window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Window->testAttribute(Qt::WA_DeleteOnClose));

    EXPECT_EQ(From->geometry(), QRect(9, 22, 289, 21));
    EXPECT_EQ(From->maxLength(), 100);
    EXPECT_EQ(From->text(), QString("Введите свой e-mail"));
    EXPECT_EQ(Message->geometry(), QRect(9, 73, 289, 208));
    EXPECT_EQ(Message->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(Message->toPlainText().isEmpty());
    EXPECT_EQ(Send->geometry(), QRect(8, 299, 137, 25));
    EXPECT_EQ(Send->text(), QString("Отправить"));
    auto* cancel = Window->findChild<QPushButton*>("bCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->geometry(), QRect(161, 299, 137, 25));
    EXPECT_EQ(cancel->text(), QString("Отмена"));
    // Labels above their fields at the left, 5 px away.
    for (auto [name, text, field] : {std::tuple{"lbFrom", "От кого:", (QWidget*)From},
                                     std::tuple{"lbMessage", "Сообщение:", (QWidget*)Message}}) {
        auto* label = Window->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString(text));
        EXPECT_EQ(label->x(), field->x());
        // QRect::bottom() is top + height - 1, hence the + 1. For the address field at y 22, the
        // label's bottom must be 16, leaving rows 17 to 21 as the 5 px gap.
        EXPECT_EQ(label->geometry().bottom() + 1 + 5, field->y()) << name;
    }
    // Screenshots are written only when ORV_SCREENSHOTS names a directory.
    if (const QString shots = qEnvironmentVariable("ORV_SCREENSHOTS"); !shots.isEmpty())
        Window->grab().save(shots + "/mailer.png");
}

// The fields take the skin's EDIT colours (no colours of their own), and the address field
// greys only the placeholder: typed text has the EDIT text colour.
TEST_F(Mailer, FieldsTakeTheSkinsEditColours)
{
    // The first rule targets widgets tagged with the skinSection property EDIT. The second applies
    // only while the address field's placeholder property is "true", so the field changes colour
    // as that property flips.
    qApp->setStyleSheet(
        "*[skinSection=\"EDIT\"] { background: rgb(1, 2, 3); color: rgb(200, 201, 202); }\n"
        "QLineEdit[placeholder=\"true\"] { color: rgb(100, 101, 102); }\n");
    Open();
    // Polishing first makes the stylesheet's colours land in the palette before it is read.
    const auto text = [](QWidget* w) {
        w->ensurePolished();
        return w->palette().color(QPalette::Text);
    };
    for (QWidget* edit : {(QWidget*)From, (QWidget*)Message}) {
        edit->ensurePolished();
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(1, 2, 3)) << edit->objectName().toStdString();
    }
    EXPECT_EQ(text(Message), QColor(200, 201, 202));
    EXPECT_EQ(text(From), QColor(100, 101, 102));   // the placeholder
    Type("a@bb.cc");
    EXPECT_EQ(text(From), QColor(200, 201, 202));   // typed
    From->selectAll();
    Key(Qt::Key_Backspace);
    // Deleting a whole typed address restores the placeholder, and with it the property that greys
    // it.
    EXPECT_EQ(From->text(), TfMailer::kPlaceholder);
    EXPECT_EQ(text(From), QColor(100, 101, 102));
}

TEST_F(Mailer, FirstTypedLetterReplacesPlaceholderWithCaretAfterIt)
{
    Open();
    // A caret in the middle of the placeholder, at 3, does not matter: the first letter replaces
    // the whole placeholder and leaves the caret at 1.
    From->setCursorPosition(3);
    Type("x");
    EXPECT_EQ(From->text(), QString("x"));
    EXPECT_EQ(From->cursorPosition(), 1);
    EXPECT_FALSE(From->hasSelectedText());
    Type("y@b.cc");
    EXPECT_EQ(From->text(), QString("xy@b.cc"));
}

// Keys that must leave the field as it is, over the placeholder and over a typed address.
TEST_F(Mailer, SwallowedKeysChangeNothing)
{
    Open();
    // The clipboard holds an address so that an accepted Ctrl+V would show in the field. The final
    // check shows that Ctrl+X and Ctrl+C did not overwrite it either.
    QApplication::clipboard()->setText("pasted@mail.example");
    const auto pressAll = [this] {
        // Space, comma, semicolon, angle brackets and plus are all expected to be dropped.
        Type(" ,;<>+");
        TypeText(QString::fromUtf8("жЁé"));
        Key(Qt::Key_Return);
        Key(Qt::Key_Enter);
        Key(Qt::Key_V, Qt::ControlModifier);
        Key(Qt::Key_X, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
    };
    pressAll();
    EXPECT_EQ(From->text(), TfMailer::kPlaceholder);
    Type("ab");
    // With everything selected, any key that got through would replace "ab", so the text staying
    // "ab" proves each key was swallowed.
    From->selectAll();
    pressAll();
    EXPECT_EQ(From->text(), QString("ab"));
    EXPECT_EQ(QApplication::clipboard()->text(), QString("pasted@mail.example"));
}

struct EditCase
{
    const char* name;
    // The key sequence run on the freshly opened address field; expected is the field's text
    // afterwards, in UTF-8.
    std::function<void(QLineEdit*)> keys;
    const char* expected;
};

TEST_F(Mailer, DeletingEverythingBringsPlaceholderBack)
{
    const EditCase cases[] = {
        {"backspaces", [](QLineEdit* e) {
             QTest::keyClicks(e, "ab");
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClick(e, Qt::Key_Backspace);
         }, "Введите свой e-mail"},
        {"delete after home", [](QLineEdit* e) {
             QTest::keyClicks(e, "ab");
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClick(e, Qt::Key_Delete);
             QTest::keyClick(e, Qt::Key_Delete);
         }, "Введите свой e-mail"},
        {"selection deleted", [](QLineEdit* e) {
             QTest::keyClicks(e, "abc@d.ee");
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClick(e, Qt::Key_End, Qt::ShiftModifier);
             QTest::keyClick(e, Qt::Key_Backspace);
         }, "Введите свой e-mail"},
        {"backspace and delete on the placeholder", [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClick(e, Qt::Key_Delete);
         }, "Введите свой e-mail"},
        {"next letter replaces the placeholder again", [](QLineEdit* e) {
             QTest::keyClicks(e, "ab");
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClicks(e, "q");
         }, "q"},
        {"one of two deleted", [](QLineEdit* e) {
             QTest::keyClicks(e, "ab");
             QTest::keyClick(e, Qt::Key_Backspace);
         }, "a"},
        {"paste over the placeholder", [](QLineEdit* e) {
             // insert() goes around the key handling. The letter typed next still leaves only
             // itself in the field, so the inserted text does not survive it.
             e->insert("pasted@mail.example");
             QTest::keyClicks(e, "z");
         }, "z"},
    };
    for (const auto& c : cases) {
        Open();
        c.keys(From);
        EXPECT_EQ(From->text(), QString::fromUtf8(c.expected)) << c.name;
        // Outside the placeholder the caret must sit after the last character, for example at 1
        // after "q".
        if (From->text() != TfMailer::kPlaceholder) {
            EXPECT_EQ(From->cursorPosition(), From->text().size()) << c.name;
        }
        // Each case needs a fresh window, since ShowMailer hands back an open one unchanged.
        delete Window.data();
    }
}

struct CheckCase
{
    const char* name;
    bool connected;
    std::function<void(QLineEdit*)> address;
    const char* message;
    const char* shown;
};

TEST_F(Mailer, ChecksBeforeSendingInOrder)
{
    const auto typed = [](const char* text) {
        return [text](QLineEdit* e) { QTest::keyClicks(e, text); };
    };
    // The checks run in a fixed order: connection first, then an empty address or blank message,
    // then address validity. "empty before invalid" shows that "a@b" with a blank message reports
    // emptiness, not the bad address. A placeholder counts as an empty address.
    const CheckCase cases[] = {
        {"offline first", false, typed("a@bb.cc"), "text", "Отсутствует соединение с Интернетом"},
        {"offline, all empty", false, [](QLineEdit*) {}, "", "Отсутствует соединение с Интернетом"},
        {"placeholder", true, [](QLineEdit*) {}, "text", "Пустой e-mail или сообщение"},
        {"empty message", true, typed("a@bb.cc"), "", "Пустой e-mail или сообщение"},
        {"blank message", true, typed("a@bb.cc"), "  \n \t\n\n ", "Пустой e-mail или сообщение"},
        {"empty before invalid", true, typed("a@b"), " ", "Пустой e-mail или сообщение"},
        {"short domain", true, typed("a@b.cc"), "text", "Некорректный e-mail"},
        {"no at sign", true, typed("abc.de"), "text", "Некорректный e-mail"},
        {"blanks around", true, [](QLineEdit* e) {
             QTest::keyClicks(e, "x");
             e->insert(" a@bb.cc ");
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClick(e, Qt::Key_Delete);
         }, "text", "Некорректный e-mail"},
    };
    // Messages and PasswordAsked are reset per case, since the fixture lives across the whole
    // loop.
    for (const auto& c : cases) {
        Messages.clear();
        PasswordAsked = 0;
        Open();
        // Set after Open because the connectivity hook reads it only at the click.
        Connected = c.connected;
        c.address(From);
        Message->setPlainText(QString::fromUtf8(c.message));
        QTest::mouseClick(Send, Qt::LeftButton);
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8(c.shown)}) << c.name;
        // No case may reach the password store: every check fails before a password is requested.
        EXPECT_EQ(PasswordAsked, 0) << c.name;
        EXPECT_TRUE(Window->isEnabled()) << c.name;
        EXPECT_FALSE(Window->IsSending()) << c.name;
        delete Window.data();
    }
}

// Settings aimed at the local scripted responder on the port it chose, with a 5 s limit on the
// exchange.
MailSettings SettingsFor(quint16 port)
{
    MailSettings s;
    s.Host = "127.0.0.1";
    s.Port = port;
    s.User = "box";
    s.Helo = "orvanta.test";
    s.Support = "support@label.test";
    s.AllowPlainAuth = true;
    s.TimeoutMs = 5000;
    return s;
}

// A successful send runs off the UI thread with the window disabled, and closes the window.
TEST_F(Mailer, SuccessfulSendClosesWindowWithoutBlockingTheUi)
{
    // A delay in the responder's script, so the send lasts long enough for the ticker to count.
    SmtpResponder::Script script;
    script.DelayMs = 100;
    SmtpResponder server(script);
    Open(SettingsFor(server.Port()));
    Type("a.b@bb.cc");
    // The middle line of the message is a lone dot, which SMTP's transparency rule turns into ".."
    // on the wire, as checked below.
    Message->setPlainText(QString::fromUtf8("Привет\n.\nпока"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Ticks every 20 ms; more than 10 ticks means the event loop ran for over 200 ms while the
    // send was in progress.
    ticker.start(20);
    QTest::mouseClick(Send, Qt::LeftButton);
    EXPECT_TRUE(Window->IsSending());
    EXPECT_FALSE(Window->isEnabled());
    // close() returns false while a send is in progress, so the window stays open.
    EXPECT_FALSE(Window->close());   // no closing mid-send
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Window.isNull(); }, 10000)) << Messages.join("|").toStdString();
    EXPECT_GT(ticks, 10);   // the event loop ran all along
    EXPECT_EQ(fMailer, nullptr);
    EXPECT_TRUE(Messages.isEmpty());
    // Exactly one store request per send.
    EXPECT_EQ(PasswordAsked, 1);
    EXPECT_EQ(server.Password, "pw");
    EXPECT_TRUE(server.GotMessage);
    // The subject carries the typed address: "Сообщение от <a.b@bb.cc>" in UTF-8, Base64.
    EXPECT_TRUE(server.Body.contains(
        "Subject: =?UTF-8?B?" + QString::fromUtf8("Сообщение от <a.b@bb.cc>").toUtf8().toBase64() + "?="));
    EXPECT_TRUE(server.Body.contains("\r\n..\r\n"));

    // "Контакты" again: a fresh, empty window.
    Open();
    // The closed window left nothing behind: a new one starts with the placeholder and an empty
    // message.
    EXPECT_EQ(From->text(), TfMailer::kPlaceholder);
    EXPECT_TRUE(Message->toPlainText().isEmpty());
}

struct FailureCase
{
    const char* name;
    SmtpResponder::Script script;
    // The fixed text per failure; the test compares it exactly, so no server reply text may leak
    // into it.
    const char* shown;   // exactly: never the server's own reply
};

TEST_F(Mailer, FailuresShowTheirTextAndKeepTheWindow)
{
    // Each script changes one step of the exchange: a refusal reply at MAIL, at the password or at
    // the final dot, or an empty AuthLine so that no AUTH LOGIN is offered.
    SmtpResponder::Script refuseMail, noLogin, badPassword, refuseDot;
    refuseMail.Refuse[Step::Mail] = "550 5.7.1 no";
    noLogin.AuthLine = "";
    badPassword.Refuse[Step::AuthPassword] = "535 5.7.8 bad credentials";
    refuseDot.Refuse[Step::Dot] = "554 5.7.0 spam";
    const FailureCase cases[] = {
        {"MAIL refused", refuseMail, "Ошибка отправки\nПочтовый сервер не принял адрес отправителя"},
        {"final dot refused", refuseDot, "Ошибка отправки\nПочтовый сервер не принял письмо"},
        {"no AUTH LOGIN", noLogin,
         "Ошибка отправки\nПочтовый сервер не предлагает вход по паролю (AUTH LOGIN)"},
        {"password refused", badPassword, "Ошибка отправки\nПочтовый сервер не принял имя или пароль"},
    };
    for (const auto& c : cases) {
        Messages.clear();
        SmtpResponder server(c.script);
        Open(SettingsFor(server.Port()));
        Type("a@bb.cc");
        Message->setPlainText("text");
        QTest::mouseClick(Send, Qt::LeftButton);
        ASSERT_TRUE(TestEnv::WaitFor([&] { return !Messages.isEmpty(); }, 10000)) << c.name;
        EXPECT_EQ(Messages.first().toStdString(), std::string(c.shown)) << c.name;
        // After a failure the window is enabled again and keeps both fields, so the user can
        // retry.
        EXPECT_TRUE(Window->isEnabled()) << c.name;
        EXPECT_EQ(From->text(), QString("a@bb.cc")) << c.name;
        EXPECT_EQ(Message->toPlainText(), QString("text")) << c.name;
        delete Window.data();
    }
    // Unreachable server, and a password that cannot be had.
    Messages.clear();
    // Port 1 on the loopback address; the test expects the connect-failure text.
    Open(SettingsFor(1));
    Type("a@bb.cc");
    Message->setPlainText("text");
    QTest::mouseClick(Send, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return !Messages.isEmpty(); }, 10000));
    EXPECT_EQ(Messages.first(), QString("Ошибка отправки\nНе удалось соединиться с почтовым сервером"));
}

// Polls for up to 5 s for a visible child named dlgPassword. On timeout it may return null or a
// hidden dialog, which callers check.
QInputDialog* PasswordDialog(QWidget* window)
{
    QInputDialog* dialog = nullptr;
    TestEnv::WaitFor([&] {
        dialog = window->findChild<QInputDialog*>("dlgPassword");
        return dialog && dialog->isVisible();
    }, 5000);
    return dialog;
}

// Without a secret store the window asks for the password in a password field, says that it
// cannot be kept, and uses it for the rest of this run without asking again.
TEST_F(Mailer, UnreachableStoreAsksForThePasswordForThisRun)
{
    SmtpResponder::Script script;
    SmtpResponder server(script);
    StoreAnswer = Answer::Unreachable;
    Open(SettingsFor(server.Port()));
    Type("a@bb.cc");
    Message->setPlainText("text");
    QTest::mouseClick(Send, Qt::LeftButton);
    QInputDialog* dialog = PasswordDialog(Window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->labelText().contains("не удастся сохранить")) << dialog->labelText().toStdString();
    EXPECT_TRUE(dialog->labelText().contains("Хранилище паролей недоступно"));
    // While the dialog waits for input, no send is in progress: the exchange starts only once a
    // password is known.
    EXPECT_FALSE(Window->IsSending());
    dialog->setTextValue("typed-pw");
    dialog->accept();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Window.isNull(); }, 10000)) << Messages.join("|").toStdString();
    EXPECT_EQ(server.Password, "typed-pw");
    // The typed password is kept as the run password; TearDown clears it so later tests start
    // without one.
    EXPECT_EQ(MailPasswordStore::RunPassword(), QString("typed-pw"));

    // A second message in the same run: no question, the store is not even asked.
    PasswordAsked = 0;
    // A second responder with its own port; the first one's recorded password stays apart.
    SmtpResponder second(script);
    Open(SettingsFor(second.Port()));
    Type("a@bb.cc");
    Message->setPlainText("again");
    QTest::mouseClick(Send, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Window.isNull(); }, 10000)) << Messages.join("|").toStdString();
    EXPECT_EQ(second.Password, "typed-pw");
    // With a run password, the store is not asked at all.
    EXPECT_EQ(PasswordAsked, 0);
}

TEST_F(Mailer, AtMostOneWindowAndDestroyedWhenClosed)
{
    Open();
    TfMailer* first = Window;
    Type("ab");
    // Empty settings and hooks do not matter here: with a window already open, ShowMailer returns
    // that window and leaves its fields as they were.
    EXPECT_EQ(TfMailer::ShowMailer({}, {}), first);
    EXPECT_EQ(From->text(), QString("ab"));   // the open one, as it was
    QTest::mouseClick(Window->findChild<QPushButton*>("bCancel"), Qt::LeftButton);
    // fMailer is cleared on Cancel itself, while the widget is deleted later, hence the wait on
    // Window.
    EXPECT_EQ(fMailer, nullptr);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return Window.isNull(); }, 2000));
}

TEST_F(Mailer, DestroyedWhileSendingStopsTheWorker)
{
    SmtpResponder::Script script;
    // The responder never sends its greeting, so the exchange hangs. The 60 s limit means only
    // destroying the window can end it within the 3 s allowed below.
    script.SilentAt = Step::Greeting;
    SmtpResponder server(script);
    MailSettings s = SettingsFor(server.Port());
    s.TimeoutMs = 60000;
    Open(s);
    Type("a@bb.cc");
    Message->setPlainText("text");
    QTest::mouseClick(Send, Qt::LeftButton);
    ASSERT_TRUE(Window->IsSending());
    // Gives the send time to connect and start waiting on the silent server.
    QTest::qWait(100);
    QElapsedTimer t;
    t.start();
    delete Window.data();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(fMailer, nullptr);
}

// Without a session bus the store answers at once that it cannot be reached, saying in Russian
// what is missing, and does not try to start a bus of its own.
TEST(MailPasswordStore, ReadAndWriteAnswerWithoutSessionBus)
{
    // The old values are saved so the environment can be restored for later tests.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A nonexistent runtime directory leaves no default place to find a session bus either.
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    QObject context;
    bool read = false, written = false;
    Answer readAnswer = Answer::Found, writeAnswer = Answer::Found;
    QString readDetail, writeDetail;
    MailPasswordStore::Read(&context, [&](Answer a, const QString& p, const QString& d) {
        read = true;
        readAnswer = a;
        readDetail = d;
        EXPECT_TRUE(p.isEmpty());
    });
    MailPasswordStore::Write(&context, "secret", [&](Answer a, const QString& d) {
        written = true;
        writeAnswer = a;
        writeDetail = d;
    });
    // Both callbacks must run from the event loop after Read and Write return, never inside them.
    EXPECT_FALSE(read || written);   // answers come later, never inside the call
    ASSERT_TRUE(TestEnv::WaitFor([&] { return read && written; }, 20000));
    EXPECT_EQ(readAnswer, Answer::Unreachable);
    EXPECT_EQ(writeAnswer, Answer::Unreachable);
    for (const QString& d : {readDetail, writeDetail}) {
        EXPECT_TRUE(d.startsWith("Хранилище паролей недоступно: нет сеансовой шины D-Bus")) << d.toStdString();
        EXPECT_TRUE(d.contains("GNOME Keyring") && d.contains("KWallet")) << d.toStdString();
    }
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace

namespace {

// `orvanta --set-mail-password` without a secret service: a clean failure that never echoes
// the password. The command runs in a child copy of this test program, fed on its input.
TEST(MailPasswordStore, SetFromStandardInputFailsCleanlyWithoutSecretService)
{
    // Child side: the same test program, started below with this variable set, reads the password
    // from standard input and runs the event loop. Exit code 0 stays 0, any other becomes 10 +
    // code; for example, exec returning 1 gives 11.
    if (qEnvironmentVariableIsSet("ORV_SET_PASSWORD_CHILD")) {
        MailPasswordStore::SetFromStandardInput();
        const int code = QCoreApplication::exec();
        // std::_Exit skips stdio flushing and destructors, so output is flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(code == 0 ? 0 : 10 + code);
    }
    // A password with non-ASCII letters and an empty line; both must fail with exit code 11, each
    // with its own text.
    for (const QByteArray& input : {QByteArray("s3cret-Пароль\n"), QByteArray("\n")}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_SET_PASSWORD_CHILD", "1");
        env.remove("DBUS_SESSION_BUS_ADDRESS");   // no bus: nothing touches a real store
        env.insert("XDG_RUNTIME_DIR", "/nonexistent");
        child.setProcessEnvironment(env);
        // Merged channels let one check cover both stdout and stderr for an echoed password.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter makes the child run only this test, so it takes the child branch above.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=MailPasswordStore.SetFromStandardInputFailsCleanlyWithoutSecretService"});
        ASSERT_TRUE(child.waitForStarted(5000));
        child.write(input);
        // Closing the write channel gives the child end-of-file after the one line.
        child.closeWriteChannel();
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 11) << out.toStdString();
        EXPECT_FALSE(out.contains("s3cret")) << out.toStdString();
        // Input longer than a bare newline reaches the store and fails for want of a bus. "\n"
        // alone, size 1, is reported as no password entered.
        EXPECT_TRUE(out.contains(input.size() > 1 ? QString::fromUtf8("нет сеансовой шины D-Bus")
                                                  : QString::fromUtf8("Пароль не введён")))
            << out.toStdString();
    }
}

} // namespace
