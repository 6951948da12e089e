#include "TLoader.h"

#include "CurlRequest.h"

#include "platform/AppError.h"
#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>
#include <set>
#include <unistd.h>

namespace {
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::set<TLoader*>& Registry()
{
    static std::set<TLoader*> live;
    return live;
}

bool Is2xx(long status)
{
    return status >= 200 && status < 300;
}

struct HandOverState {
    bool running = false;
    bool done = false;
    bool cancelled = false;
    bool failed = false;
};
}

qint64 SizeFromHeaderLines(const QByteArrayList& lines)
{
    qint64 blockLength = 0;
    qint64 length = -1;
    bool found = false;
    for (const QByteArray& line : lines) {
        blockLength += line.size();
        // "Name: value" -> "Name=value", as long as no '=' comes before the ':'.
        const int colon = line.indexOf(':');
        const int eq = line.indexOf('=');
        const int sep = colon >= 0 && (eq < 0 || colon < eq) ? colon : eq;
        if (found || sep < 0)
            continue;
        if (line.left(sep).trimmed().compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        found = true;
        bool ok = false;
        const qint64 n = line.mid(sep + 1).trimmed().toLongLong(&ok);
        length = ok ? n : -1;
    }
    return length >= 0 ? length + blockLength : -1;
}

TLoader::TLoader(QObject* owner)
    : QThread(owner)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    static std::once_flag hooked;
    if (QCoreApplication::instance())
        std::call_once(hooked, [] {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             &TLoader::StopAll);
        });
    std::lock_guard g(RegistryLock());
    Registry().insert(this);
}

TLoader::~TLoader()
{
    Stop();
    wait();
    ThreadHandOver::Acquire(this);  // what run() left behind is destroyed here
    std::lock_guard g(RegistryLock());
    Registry().erase(this);
}

void TLoader::StopAll()
{
    std::set<TLoader*> live;
    {
        std::lock_guard g(RegistryLock());
        live = Registry();
    }
    for (TLoader* l : live)
        l->Stop();
    for (TLoader* l : live)
        l->wait();
}

void TLoader::Stop()
{
    {
        std::lock_guard g(FLock);
        FStop = true;
        if (FRequest)
            FRequest->Abort();
    }
    FWake.notify_all();
}

QString TLoader::ErrorText() const
{
    std::lock_guard g(FLock);
    return FError;
}

void TLoader::SetError(const QString& text)
{
    std::lock_guard g(FLock);
    FError = text;
}

// A request is kept for Stop only while it may run: once stopped, none is kept, so a request that
// is given up at once never outlives its record here.
bool TLoader::Track(CurlRequest* request)
{
    std::lock_guard g(FLock);
    if (FStop && request)
        return false;
    FRequest = request;
    return true;
}

bool TLoader::HandOver(const std::function<void()>& fn)
{
    auto st = std::make_shared<HandOverState>();
    ThreadHandOver::Queue(
        this,
        [this, st, fn] {
            {
                std::lock_guard g(FLock);
                if (st->cancelled)
                    return;
                st->running = true;
            }
            bool ok = true;
            try {
                fn();
            } catch (...) {
                ok = false;
            }
            {
                std::lock_guard g(FLock);
                st->done = true;
                st->failed = !ok;
            }
            FWake.notify_all();
        });
    std::unique_lock l(FLock);
    // A call that has begun runs to its end (Stop may come from inside it); one that has not is
    // dropped when the worker is stopped.
    FWake.wait(l, [&] { return st->done || (FStop && !st->running); });
    if (!st->done) {
        st->cancelled = true;
        return false;
    }
    return !st->failed;
}

void TLoader::run()
{
    try {
        Execute();
    } catch (...) {
        SetError(QStringLiteral("unexpected failure"));
    }
    // What the check holds (a copy of a list of 100 000 tracks to merge against) is released
    // here, not on the owner's thread where the worker is deleted.
    Check = nullptr;
    ThreadHandOver::Release(this);  // read by the owner's thread once the worker has ended
}

void TLoader::Prepare()
{
    CurrentBytes = 0;
    MaxSize = QuerySize(URLFile);
}

qint64 TLoader::QuerySize(const QString& url)
{
    // The size only steers the progress display: it is not worth more than a short wait.
    DownloadLimits limits = Limits;
    limits.TotalTimeoutMs = Limits.SizeQueryTimeoutMs;
    limits.MinBytesPerSecond = 0;
    CurlRequest request(url, true, limits);
    QByteArrayList lines;
    request.OnHeaderLine = [&lines](const char* data, size_t size) {
        const QByteArray line(data, qsizetype(size));
        if (line.startsWith("HTTP/"))  // a new response (after a redirect): its own block
            lines.clear();
        lines << line;
        return lines.size() < 1000;
    };
    if (!Track(&request))
        return -1;
    const bool ok = request.Perform();
    Track(nullptr);
    return ok && Is2xx(request.Status()) ? SizeFromHeaderLines(lines) : -1;
}

void TLoader::Execute()
{
    Prepare();
    bool wroteFile = false;
    const bool ok = !FStop && Fetch(wroteFile);
    if (FStop)
        return;
    if (ok && wroteFile) {
        HandOver([this] {
            if (OnDownload)
                OnDownload(this);
        });
        return;
    }
    HandOver([this] {
        if (OnFailure)
            OnFailure(this);
    });
}

// The GET: body into a temporary file beside LocalFile; once complete and checked, it is renamed
// over LocalFile.
bool TLoader::Fetch(bool& wroteFile)
{
    QTemporaryFile part(LocalFile + QStringLiteral(".XXXXXX.part"));
    CurlRequest request(URLFile, false, Limits);
    auto progress = [this](size_t size) {
        CurrentBytes += qint64(size);
        return HandOver([this] { Progress(); });
    };
    request.OnHeaderLine = [&](const char*, size_t size) { return progress(size); };
    request.OnBody = [&](const char* data, size_t size) {
        if (!Is2xx(request.Status()))
            return false;  // an error page is never written
        if (!part.isOpen() && !part.open())
            return false;
        if (part.write(data, qint64(size)) != qint64(size))
            return false;
        return progress(size);
    };
    if (!Track(&request))
        return false;
    const bool ok = request.Perform();
    Track(nullptr);
    if (request.Status() != 0 && !Is2xx(request.Status())) {
        SetError(QStringLiteral("HTTP status %1").arg(request.Status()));
        return false;
    }
    if (!ok) {
        SetError(request.Error());
        return false;
    }
    if (RefuseHtml && request.ContentType() == "text/html") {
        SetError(QStringLiteral("the server sent an HTML page"));
        return false;
    }
    if (FStop || !Replace(part))
        return false;
    wroteFile = true;
    SetError(QString());
    return true;
}

// Flushes the complete body, lets Check read it and renames it over LocalFile.
bool TLoader::Replace(QTemporaryFile& part)
{
    if ((!part.isOpen() && !part.open()) || !part.flush() || ::fsync(part.handle()) != 0) {
        SetError(QStringLiteral("cannot write %1: %2").arg(part.fileName(), part.errorString()));
        return false;
    }
    if (Check) {
        try {
            Check(part.fileName());
        } catch (const AppError& e) {
            SetError(e.Message());
            return false;
        } catch (const std::exception& e) {
            SetError(QString::fromLocal8Bit(e.what()));
            return false;
        }
    }
    if (FStop) {
        SetError(QStringLiteral("stopped"));
        return false;
    }
    // The file keeps the permissions of the one it replaces (a new one: rw-r--r--).
    const QFileInfo old(LocalFile);
    part.setPermissions(old.exists() ? old.permissions()
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    part.close();
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(LocalFile).constData()) != 0) {
        SetError(QStringLiteral("cannot replace %1").arg(LocalFile));
        return false;
    }
    part.setAutoRemove(false);  // it is LocalFile now
    return true;
}
