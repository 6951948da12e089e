#include "MailSender.h"

#include <QList>
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Where the SMTP exchange stands, from the commands curl has sent.
enum class Phase { Greeting, Ehlo, Helo, StartTls, Auth, Mail, Rcpt, Data, Body, Quit };

// State of one exchange. Lives on the sending thread; curl calls back on that thread only.
struct Session
{
    QByteArray Message;
    qsizetype Offset = 0;
    const std::atomic<bool>* Cancel = nullptr;
    bool Cancelled = false;
    std::vector<curl_socket_t> Sockets;   // sockets curl opened and has not closed
    Phase Now = Phase::Greeting;
    Phase Refused = Phase::Quit;   // the step the server first refused; Quit while none was
    bool InTls = false;
    bool OffersStartTls = false;
    bool OffersLogin = false;
    bool NoLogin = false;     // stopped before MAIL FROM: the server offers no AUTH LOGIN

    void OnCommand(const QByteArray& line);
    void OnReply(const QByteArray& line);
    void OnCapability(const QByteArray& capability);
    void AuthOrStop();
};

void Session::OnCommand(const QByteArray& line)
{
    // Only the command word is looked at: the AUTH LOGIN exchange carries the credentials.
    const QByteArray word = line.trimmed().split(' ').first().toUpper();
    static const std::pair<const char*, Phase> commands[] = {
        {"EHLO", Phase::Ehlo}, {"HELO", Phase::Helo}, {"STARTTLS", Phase::StartTls},
        {"AUTH", Phase::Auth}, {"MAIL", Phase::Mail}, {"RCPT", Phase::Rcpt},
        {"DATA", Phase::Data}, {"QUIT", Phase::Quit}};
    for (const auto& [name, phase] : commands) {
        if (word == name) {
            Now = phase;
            if (phase == Phase::Ehlo)
                OffersStartTls = OffersLogin = false;   // a new EHLO answer replaces the old one
            return;
        }
    }
}

void Session::OnCapability(const QByteArray& capability)
{
    const QByteArray cap = capability.trimmed().toUpper();
    if (cap == "STARTTLS")
        OffersStartTls = true;
    // Only the standard form: curl ignores the old "AUTH=" line, so it must not count here.
    if (cap.startsWith("AUTH ")) {
        const QList<QByteArray> words = cap.mid(5).simplified().split(' ');
        OffersLogin = OffersLogin || words.contains("LOGIN");
    }
}

// curl goes on to authenticate when LOGIN is offered, and otherwise straight to MAIL FROM.
// Shutting the socket down here, before it does, makes sure nothing is sent without a login.
void Session::AuthOrStop()
{
    if (OffersLogin)
        return;
    NoLogin = true;
    for (curl_socket_t s : Sockets)
        ::shutdown(s, SHUT_RDWR);
}

void Session::OnReply(const QByteArray& raw)
{
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const int code = line.left(3).toInt();
    const bool final = line.size() < 4 || line[3] != '-';
    if (Now == Phase::Ehlo && code == 250 && line.size() > 4)
        OnCapability(line.mid(4));
    if (!final)
        return;
    // curl may send QUIT after a refusal before it returns: the refused step is kept here.
    if (code >= 400 && Refused == Phase::Quit)
        Refused = Now;
    switch (Now) {
    case Phase::Ehlo:
        if (code == 250 && !(OffersStartTls && !InTls))
            AuthOrStop();
        break;
    case Phase::Helo:
        if (code == 250)
            AuthOrStop();   // no extensions, so no AUTH
        break;
    case Phase::StartTls:
        if (code == 220)
            InTls = true;
        else
            AuthOrStop();   // refused STARTTLS: curl goes on without TLS when allowed to
        break;
    case Phase::Data:
        if (code == 354)
            Now = Phase::Body;
        break;
    default:
        break;
    }
}

extern "C" {

int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* s = static_cast<Session*>(user);
    if (type == CURLINFO_HEADER_OUT)
        s->OnCommand(QByteArray(data, qsizetype(size)));
    else if (type == CURLINFO_HEADER_IN)
        s->OnReply(QByteArray(data, qsizetype(size)));
    return 0;
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* user)
{
    auto* s = static_cast<Session*>(user);
    const size_t n = std::min(size * count, size_t(s->Message.size() - s->Offset));
    std::memcpy(buffer, s->Message.constData() + s->Offset, n);
    s->Offset += qsizetype(n);
    return n;
}

int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* s = static_cast<Session*>(user);
    s->Cancelled = s->Cancel && s->Cancel->load();
    return s->Cancelled ? 1 : 0;
}

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* s = static_cast<Session*>(user);
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC,
                                      address->protocol);
    if (fd != CURL_SOCKET_BAD)
        s->Sockets.push_back(fd);
    return fd;
}

int CloseSocket(void* user, curl_socket_t fd)
{
    auto* s = static_cast<Session*>(user);
    s->Sockets.erase(std::remove(s->Sockets.begin(), s->Sockets.end(), fd), s->Sockets.end());
    return ::close(fd);
}

} // extern "C"

// An address fit for the envelope and the headers: something@something, no blanks, controls
// or brackets.
bool IsPlainAddress(const QString& a)
{
    if (a.isEmpty() || !a.contains(u'@'))
        return false;
    return std::none_of(a.begin(), a.end(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'<' || c == u'>'
               || c == u'"' || c == u'\\';
    });
}

QByteArray SmtpUrl(const MailSettings& settings)
{
    CURLU* url = curl_url();
    curl_url_set(url, CURLUPART_SCHEME, "smtp", 0);
    QByteArray result;
    if (curl_url_set(url, CURLUPART_HOST, settings.Host.toUtf8().constData(), 0) == CURLUE_OK
        && curl_url_set(url, CURLUPART_PORT, QByteArray::number(settings.Port).constData(), 0)
               == CURLUE_OK
        && curl_url_set(url, CURLUPART_PATH, ("/" + settings.Helo).toUtf8().constData(),
                        CURLU_URLENCODE) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK)
            result = text;
        curl_free(text);
    }
    curl_url_cleanup(url);
    return result;
}

// What failed, as the step of the exchange in the listener's words. The server's own reply
// and curl's text stay out: they are in English and may echo what was sent.
MailResult Classify(const Session& s, CURLcode rc)
{
    if (s.NoLogin)
        return {MailStatus::NoLogin,
                QStringLiteral("Почтовый сервер не предлагает вход по паролю (AUTH LOGIN)")};
    if (rc == CURLE_OK)
        return {MailStatus::Sent, {}};
    if (s.Cancelled)
        return {MailStatus::Cancelled, {}};
    if (rc == CURLE_USE_SSL_FAILED)
        return {MailStatus::ConnectFailed,
                QStringLiteral("Почтовый сервер не предлагает шифрование (STARTTLS), "
                               "а без него пароль не отправляется")};
    // The exchange runs through the phases in order: where it stopped says what was refused.
    const Phase at = s.Refused != Phase::Quit ? s.Refused : s.Now;
    if (at <= Phase::StartTls)
        return {MailStatus::ConnectFailed,
                QStringLiteral("Не удалось соединиться с почтовым сервером")};
    if (at == Phase::Auth)
        return {MailStatus::LoginFailed,
                QStringLiteral("Почтовый сервер не принял имя или пароль")};
    const QString what = at == Phase::Mail   ? QStringLiteral("адрес отправителя")
                         : at == Phase::Rcpt ? QStringLiteral("адрес получателя")
                                             : QStringLiteral("письмо");
    return {MailStatus::SendFailed, QStringLiteral("Почтовый сервер не принял ") + what};
}

} // namespace

MailResult MailSender::Send(const MailSettings& settings, const QString& password,
                            const QByteArray& message, const std::atomic<bool>* cancel)
{
    if (settings.Host.isEmpty())
        return {MailStatus::ConnectFailed, QStringLiteral("Почтовый сервер не задан")};
    if (!IsPlainAddress(settings.Support))
        return {MailStatus::SendFailed, QStringLiteral("Адрес службы поддержки не задан")};
    const QByteArray url = SmtpUrl(settings);
    if (url.isEmpty())
        return {MailStatus::ConnectFailed, QStringLiteral("Неверный адрес почтового сервера")};

    CURL* curl = curl_easy_init();
    if (!curl)
        return {MailStatus::ConnectFailed, QStringLiteral("Не удалось начать отправку")};
    Session s;
    s.Message = message;
    s.Cancel = cancel;
    const QByteArray envelope = "<" + settings.Support.toUtf8() + ">";
    QByteArray user = settings.User.toUtf8();
    QByteArray secret = password.toUtf8();
    const QByteArray ca = settings.CaFile.toLocal8Bit();
    curl_slist* recipients = curl_slist_append(nullptr, envelope.constData());

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings.TimeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings.TimeoutMs));
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     settings.AllowPlainAuth ? long(CURLUSESSL_TRY) : long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, envelope.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &s);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &s);
    // The protocol trace feeds the session's phase tracking; nothing of it is printed.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &s);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &s);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &s);

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);   // sends QUIT on a connection still open
    curl_slist_free_all(recipients);
    secret.fill('\0');
    return Classify(s, rc);
}
