/*
 * Runs one easy handle inside its own multi handle so that the calling thread wakes every
 * PollSliceMs to test the abort flag, the stall gap and the total deadline. Header and body data
 * go through static callbacks to CheckHeader, the size cap and Receive. Receive stamps activity
 * and calls the user's sinks. Perform adds the handle, runs RunLoop and removes it. Every failure
 * leaves its reason in FError.
 */
#include "CurlRequest.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <curl/curl.h>
#include <mutex>

namespace {
void GlobalInit()
{
    static std::once_flag once;
    // call_once keeps two first requests on different threads from running libcurl's global set-up
    // together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long long NowMs()
{
    // Milliseconds since the first call; only differences between readings are used.
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}

// Also the longest time before a stall or a passed deadline is noticed.
constexpr int PollSliceMs = 50;
}

CurlRequest::CurlRequest(const QString& url, bool head, const DownloadLimits& limits)
    : FLimits(limits)
    , FUrl(url.toUtf8())
{
    GlobalInit();
    CURL* e = curl_easy_init();
    FEasy = e;
    FMulti = curl_multi_init();
    // With either handle missing nothing is configured; Perform then fails with its own message.
    if (!e || !FMulti)
        return;
    curl_easy_setopt(e, CURLOPT_URL, FUrl.constData());
    // Keeps libcurl from using signals for time-outs, which it needs when it runs on several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(limits.MaxRedirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(limits.ConnectTimeoutMs));
    // A body whose announced size is over the cap (8 << 20 = 8388608 bytes by default) is refused
    // before it arrives; BodyCallback counts the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.MaxBodyBytes));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Orvanta");
    // No CURLOPT_ACCEPT_ENCODING: libcurl then decodes nothing, and we say so to the server, so
    // that the size cap and the checks of the body apply to the bytes that are kept.
    auto* headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
    // libcurl does not copy this list, so it lives until the destructor.
    FHeaders = headers;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    if (limits.MinBytesPerSecond > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, long(limits.MinBytesPerSecond));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(limits.SpeedWindowSec));
    }
    if (head)
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlRequest::HeaderCallback);
    // Callbacks get `this`, which is why the class cannot be copied.
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlRequest::BodyCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
}

CurlRequest::~CurlRequest()
{
    // The easy handle leaves the multi handle before either is cleaned up.
    if (FMulti && FEasy)
        curl_multi_remove_handle(static_cast<CURLM*>(FMulti), static_cast<CURL*>(FEasy));
    if (FEasy)
        curl_easy_cleanup(static_cast<CURL*>(FEasy));
    if (FMulti)
        curl_multi_cleanup(static_cast<CURLM*>(FMulti));
    curl_slist_free_all(static_cast<curl_slist*>(FHeaders));
}

void CurlRequest::Abort()
{
    FAbort = true;
    // Wakes a curl_multi_poll in progress, so the flag is seen at once.
    if (FMulti)
        curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

long CurlRequest::Status() const
{
    long code = 0;
    if (FEasy)
        curl_easy_getinfo(static_cast<CURL*>(FEasy), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

size_t CurlRequest::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    auto* r = static_cast<CurlRequest*>(self);
    // Returning a count other than size * count makes libcurl end the transfer; FError already
    // holds our reason.
    if (!r->CheckHeader(data, size * count))
        return 0;
    return r->Receive(r->OnHeaderLine, data, size * count) ? size * count : 0;
}

// Watches the framing of each response (a redirect's too): its Content-Length, which must not be
// announced twice with different values, and its Content-Encoding, which must be none.
bool CurlRequest::CheckHeader(const char* data, size_t size)
{
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    // Each response, a redirect's included, starts with its status line. A 301 with Content-Length
    // 162 and then a 200 with 5000 is no conflict.
    if (line.startsWith("HTTP/")) {
        FContentLength = -1;
        FContentType.clear();
        return true;
    }
    const int colon = line.indexOf(':');
    // The blank end line and lines without a name pass.
    if (colon <= 0)
        return true;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        // "a, b" is two headers folded into one.
        for (const QByteArray& part : value.split(',')) {
            bool ok = false;
            const long long n = part.trimmed().toLongLong(&ok);
            if (!ok || n < 0) {
                FError = QStringLiteral("bad Content-Length \"%1\"").arg(QString::fromLatin1(value));
                return false;
            }
            if (FContentLength >= 0 && FContentLength != n) {
                FError = QStringLiteral("two different Content-Length headers (%1 and %2)").arg(FContentLength).arg(n);
                return false;
            }
            FContentLength = n;
        }
    } else if (name == "content-encoding") {
        const QByteArray coding = value.toLower();
        if (!coding.isEmpty() && coding != "identity") {
            FError = QStringLiteral("the body is encoded (%1) though it was asked for as it is").arg(QString::fromLatin1(coding));
            return false;
        }
    } else if (name == "content-type") {
        // "Text/HTML; charset=utf-8" gives "text/html".
        FContentType = value.split(';').first().trimmed().toLower();
    }
    return true;
}

size_t CurlRequest::BodyCallback(char* data, size_t size, size_t count, void* self)
{
    auto* r = static_cast<CurlRequest*>(self);
    const size_t n = size * count;
    r->FBodyBytes += qint64(n);
    // With the default cap, a piece that brings the total to 8388609 fails.
    if (r->FBodyBytes > r->FLimits.MaxBodyBytes) {
        r->FError = QStringLiteral("body larger than %1 bytes").arg(r->FLimits.MaxBodyBytes);
        return 0;
    }
    return r->Receive(r->OnBody, data, n) ? n : 0;
}

bool CurlRequest::Receive(const TChunk& sink, const char* data, size_t size)
{
    // Any piece counts as activity, even one that is then refused.
    FLastActivityMs = NowMs();
    if (FAbort)
        return false;
    try {
        // An empty sink takes everything; a throwing one is turned into failure so that no
        // exception passes through libcurl.
        return !sink || sink(data, size);
    } catch (...) {
        return false;
    }
}

bool CurlRequest::Perform()
{
    FError.clear();
    if (!FEasy || !FMulti) {
        FError = QStringLiteral("libcurl could not be initialised");
        return false;
    }
    if (FAbort) {
        FError = QStringLiteral("aborted");
        return false;
    }
    auto* m = static_cast<CURLM*>(FMulti);
    curl_multi_add_handle(m, static_cast<CURL*>(FEasy));
    const bool ok = RunLoop();
    curl_multi_remove_handle(m, static_cast<CURL*>(FEasy));
    return ok;
}

// The total deadline counts from the moment the first request went out: the connection time has
// its own bound, and a redirect does not restart the count.
bool CurlRequest::PastDeadline()
{
    if (FLimits.TotalTimeoutMs <= 0)
        return false;
    if (FSentAtMs < 0) {
        // A pre-transfer time above 0 means the request has gone out. The clock then starts at
        // this check, up to one slice late.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(static_cast<CURL*>(FEasy), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer <= 0)
            return false;
        FSentAtMs = NowMs();
    }
    // With 60000 and a send at 1000 ms, the request fails once the clock passes 61000.
    if (NowMs() - FSentAtMs <= FLimits.TotalTimeoutMs)
        return false;
    FError = QStringLiteral("no complete answer within %1 s").arg(FLimits.TotalTimeoutMs / 1000.0);
    return true;
}

// Drives the transfer in short slices so that an abort or a stall is noticed promptly.
bool CurlRequest::RunLoop()
{
    auto* m = static_cast<CURLM*>(FMulti);
    // Connection time counts toward the stall gap too.
    FLastActivityMs = NowMs();
    int running = 1;
    while (running) {
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            FError = QStringLiteral("libcurl multi failure");
            return false;
        }
        if (!running)
            break;
        if (FAbort) {
            FError = QStringLiteral("aborted");
            return false;
        }
        if (NowMs() - FLastActivityMs > FLimits.StallTimeoutMs) {
            FError = QStringLiteral("no data for %1 ms").arg(FLimits.StallTimeoutMs);
            return false;
        }
        if (PastDeadline())
            return false;
        curl_multi_poll(m, nullptr, 0, PollSliceMs, nullptr);
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        // Even a completed transfer fails if Abort came in meanwhile.
        if (msg->data.result == CURLE_OK)
            return !FAbort;
        // A reason set by a callback, such as the body cap, wins over libcurl's own.
        if (FError.isEmpty() && msg->data.result == CURLE_PARTIAL_FILE)
            FError = QStringLiteral("the body ended before its Content-Length");
        if (FError.isEmpty())
            FError = QString::fromUtf8(curl_easy_strerror(msg->data.result));
        return false;
    }
    FError = QStringLiteral("transfer ended without a result");
    return false;
}
