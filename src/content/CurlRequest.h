#pragma once
// One HTTP(S) request through libcurl, run to its end on the calling thread.
//
// Only http and https are spoken, also across redirects (at most DownloadLimits::MaxRedirects).
// The request can be aborted from any thread; a stall (no byte for StallTimeoutMs), the total
// deadline (TotalTimeoutMs from the moment the request went out), a crawl below
// MinBytesPerSecond and a body over MaxBodyBytes end it with failure. The body is asked for
// uncompressed ("Accept-Encoding: identity"); a response that is compressed anyway, or whose
// framing is wrong (two different Content-Lengths, a body shorter than its Content-Length), is a
// failure too. No exception leaves this class or its callbacks.
#include "DownloadLimits.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class CurlRequest {
public:
    // A received header line (status line and blank end line included, CR LF kept), or a piece
    // of the body. Returning false ends the request with failure. Run on the calling thread of
    // Perform, from inside libcurl.
    using TChunk = std::function<bool(const char* data, size_t size)>;

    CurlRequest(const QString& url, bool head, const DownloadLimits& limits);
    ~CurlRequest();
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    TChunk OnHeaderLine;
    TChunk OnBody;

    // Sends the request and blocks until the exchange has completed (true, whatever the status
    // code) or failed (false: no connection, refused scheme, time-out, abort, cap, callback).
    bool Perform();
    // Thread-safe; makes a running or later Perform fail promptly.
    void Abort();
    // Status code of the last response received, 0 before any.
    long Status() const;
    // Why Perform failed (our words or libcurl's); empty after success.
    QString Error() const { return FError; }
    // The Content-Type of the last response, lower case, parameters dropped; empty when none.
    QByteArray ContentType() const { return FContentType; }

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t BodyCallback(char* data, size_t size, size_t count, void* self);
    bool Receive(const TChunk& sink, const char* data, size_t size);
    bool CheckHeader(const char* data, size_t size);
    bool RunLoop();
    bool PastDeadline();

    void* FEasy = nullptr;   // CURL*
    void* FMulti = nullptr;  // CURLM*
    void* FHeaders = nullptr;  // curl_slist* of our request headers
    DownloadLimits FLimits;
    QByteArray FUrl;
    QString FError;
    long long FBodyBytes = 0;
    long long FLastActivityMs = 0;  // monotonic ms of the last byte received (or of the start)
    long long FSentAtMs = -1;       // monotonic ms when the first request went out, -1 before
    long long FContentLength = -1;  // of the response being received, -1 when not announced
    QByteArray FContentType;
    std::atomic<bool> FAbort { false };
};
