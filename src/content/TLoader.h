#pragma once
// A worker thread that downloads one URL over http/https into one local file.
//
// Calling order, on the owner's (UI) thread: create, set URLFile, LocalFile and OnDownload
// (OnFailure optional), start(). A worker runs once and releases itself (deleteLater) when its
// thread has ended; owners keep at most a QPointer to it. Destroying a running worker stops it
// and joins its thread; StopAll does that for every worker at exit.
//
// Only a 2xx response counts. The body goes to a temporary file beside LocalFile. When it is
// complete, Check (when set) reads that file on the worker thread; only a body that passes
// replaces LocalFile, in one rename, so LocalFile is never half-written nor replaced by something
// its reader refuses. Progress and
// OnDownload are handed to the owner's thread and the worker waits for them; an exception thrown
// there ends the worker quietly. A download that fails (and was not stopped) calls OnFailure.
#include "DownloadLimits.h"

#include <QByteArrayList>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class CurlRequest;

class TLoader : public QThread {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TLoader* sender)>;

    explicit TLoader(QObject* owner = nullptr);
    ~TLoader() override;

    QString URLFile;          // absolute http or https URL
    QString LocalFile;        // full path of the file to create or replace
    TNotifyEvent OnDownload;  // owner's thread, once, after LocalFile is complete
    TNotifyEvent OnFailure;   // owner's thread, once, when the download failed and was not stopped
    DownloadLimits Limits;    // set before start()
    // Reads the complete body (the temporary file named) before it may replace LocalFile; throws
    // (AppError: its message becomes ErrorText) to refuse it. Worker thread; set before start().
    std::function<void(const QString& file)> Check;
    // A response labelled text/html is refused: an error page is not one of our documents.
    bool RefuseHtml = false;

    // Aborts the request in progress and any pending hand-over; the worker then ends without
    // writing LocalFile (unless it is already inside OnDownload). Owner's thread; never blocks.
    void Stop();
    // Why the last download failed (for the owner's diagnostics); empty after success.
    QString ErrorText() const;

    // Stops every live worker and joins their threads. Owner's thread; used at exit.
    static void StopAll();

    // HEAD request: Content-Length plus the length of the response's header block, or -1 when
    // the request fails, the status is not 2xx or Content-Length is missing or not a number.
    // Worker thread; blocks; aborted by Stop.
    qint64 QuerySize(const QString& url);

protected:
    void run() final;
    // The thread body: Prepare, GET, write, OnDownload or OnFailure.
    virtual void Execute();
    // Worker thread, before the GET: CurrentBytes = 0, MaxSize = QuerySize(URLFile).
    virtual void Prepare();
    // Owner's thread after each read from the connection (headers and body); the worker waits.
    virtual void Progress() { }
    // Runs `fn` on the owner's thread and waits for it. False when it threw or the worker was
    // stopped before it ran. Worker thread only.
    bool HandOver(const std::function<void()>& fn);

    // Written by the worker, read by Progress while the worker waits: no lock needed.
    qint64 CurrentBytes = 0;  // bytes read during the GET, status line and headers included
    qint64 MaxSize = -1;      // expected final CurrentBytes, -1 when unknown

private:
    bool Fetch(bool& wroteFile);
    bool Replace(class QTemporaryFile& part);
    bool Track(CurlRequest* request);   // false when already stopped
    void SetError(const QString& text);

    mutable std::mutex FLock;            // guards FRequest, FError and hand-over states
    std::condition_variable FWake;
    CurlRequest* FRequest = nullptr;     // the request in progress, worker-owned
    QString FError;
    std::atomic<bool> FStop { false };
};

// The size that QuerySize reports for the header lines of one response (status line first,
// each line with its CR LF, the blank end line included): Content-Length + their total length,
// or -1 without a usable Content-Length.
qint64 SizeFromHeaderLines(const QByteArrayList& lines);
