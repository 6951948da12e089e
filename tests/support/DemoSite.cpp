/*
 * Starts the demo-site tool and reads its ready line to learn the HTTP and SNTP ports. It then
 * controls the running site through one-shot HTTP GETs on /control paths. Static helpers write
 * content files, station definitions and test audio for the site to serve.
 */
#include "DemoSite.h"

#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QUrl>

DemoSite::DemoSite(const QString& contentDir) : DemoSite(contentDir, Options{}) {}

// On any start failure ErrorText is set and the constructor returns early, leaving the ports
// unassigned.
DemoSite::DemoSite(const QString& contentDir, const Options& options) : Process(std::make_unique<QProcess>())
{
    // --quit-on-stdin-eof makes the site exit once its input closes.
    QStringList args = {"--root", contentDir, "--port", QString::number(options.port), "--quit-on-stdin-eof"};
    if (options.sntp) {
        args << "--sntp-port" << "0";
        // A next-hour setting takes precedence; the offset is passed only when no next-hour
        // setting is given and the offset is nonzero.
        if (options.sntpNextHourInSec >= 0)
            args << "--sntp-next-hour-in" << QString::number(options.sntpNextHourInSec);
        else if (options.sntpOffsetMs != 0)
            args << "--sntp-offset-ms" << QString::number(options.sntpOffsetMs);
        if (!options.sntpFault.isEmpty())
            args << "--sntp-fault" << options.sntpFault;
    }
    Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process->start(Executable(), args);
    if (!Process->waitForStarted(5000)) {
        ErrorText = "cannot start " + Executable() + ": " + Process->errorString();
        return;
    }
    QByteArray out;
    // Reads until a full line has arrived, waiting up to 10 s for each chunk.
    while (!out.contains('\n') && Process->waitForReadyRead(10000))
        out += Process->readAllStandardOutput();
    const QRegularExpression ready("demo-site ready http=(\\d+) sntp=(\\d+)");
    const auto m = ready.match(QString::fromUtf8(out));
    if (!m.hasMatch()) {
        ErrorText = "demo-site did not start: " + QString::fromUtf8(out);
        return;
    }
    HttpPort = quint16(m.captured(1).toUInt());
    UdpPort = quint16(m.captured(2).toUInt());
}

DemoSite::~DemoSite()
{
    // Stops the demo-site child process.
    TestEnv::Stop(*Process);
}

QString DemoSite::Executable()
{
    return TestEnv::BuildDir() + "/tools/demo-site/demo-site";
}

QString DemoSite::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(HttpPort);
}

QString DemoSite::Url(const QString& path) const
{
    return BaseUrl() + path;
}

QString DemoSite::FaultUrl(const QString& items, const QString& path) const
{
    return SiteUrlWithFault(items) + path;
}

QString DemoSite::SiteUrlWithFault(const QString& items) const
{
    return BaseUrl() + "/fault/" + items;
}

// Sends an HTTP/1.0 request, so the server closes the connection after replying, and reads until
// the socket closes. For "HTTP/1.0 200 OK" the first line splits into three parts, part 1 is "200"
// and the body follows the blank line. No connection, no blank line or a short status line gives
// {0, empty}.
QPair<int, QByteArray> DemoSite::Get(const QString& pathAndQuery) const
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), HttpPort);
    if (!s.waitForConnected(5000))
        return {0, {}};
    s.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        reply += s.readAll();
    reply += s.readAll();
    const int end = reply.indexOf("\r\n\r\n");
    const QList<QByteArray> status = reply.left(reply.indexOf("\r\n")).split(' ');
    if (end < 0 || status.size() < 2)
        return {0, {}};
    return {status[1].toInt(), reply.mid(end + 4)};
}

bool DemoSite::Control(const QString& pathAndQuery) const
{
    return Get(pathAndQuery).first == 200;
}

bool DemoSite::SetFault(const QString& path, const QString& items)
{
    // Only the path is percent-encoded; items are appended as they stand. For example, path "/a"
    // with items "x=1,y=2" becomes "path=%2Fa&x=1&y=2".
    QString query = "path=" + QString::fromUtf8(QUrl::toPercentEncoding(path));
    for (const QString& item : items.split(',', Qt::SkipEmptyParts))
        query += '&' + item;   // "name=value" items are already in query form
    return Control("/control/fault?" + query);
}

bool DemoSite::ClearFaults()
{
    return Control("/control/clear");
}

bool DemoSite::SetSntpFault(const QString& fault)
{
    return Control("/control/sntp?fault=" + QString::fromUtf8(QUrl::toPercentEncoding(fault)));
}

bool DemoSite::SetSntpNextHourIn(qint64 seconds)
{
    return Control("/control/sntp?next-hour-in=" + QString::number(seconds));
}

bool DemoSite::SetSntpOffsetMs(qint64 ms)
{
    return Control("/control/sntp?offset-ms=" + QString::number(ms));
}

bool DemoSite::SetDown(bool down)
{
    return Control(down ? "/control/down?on=1" : "/control/down?on=0");
}

QStringList DemoSite::RequestLog() const
{
    const auto [status, body] = Get("/control/log");
    return status == 200 ? QString::fromUtf8(body).split('\n', Qt::SkipEmptyParts) : QStringList();
}

bool DemoSite::WriteFile(const QString& contentDir, const QString& relPath, const QByteArray& bytes)
{
    // A leading slash is stripped so the path is joined under contentDir instead of replacing it.
    const QString path = QDir(contentDir).filePath(relPath.startsWith('/') ? relPath.mid(1) : relPath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    // QSaveFile replaces the target only when commit succeeds, after all bytes were written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

bool DemoSite::WriteStation(const QString& contentDir, const QString& path, const IcyStationDef& s)
{
    // Writes one key=value per line. The audio line is written only when audio is set, and a
    // title= line follows for each title.
    QByteArray text = "name=" + s.name + "\ngenre=" + s.genre + "\n";
    if (!s.audio.isEmpty())
        text += "audio=" + s.audio.toUtf8() + "\n";
    text += "bitrate=" + QByteArray::number(s.bitrateKbps) + "\ninterval=" + QByteArray::number(s.intervalSec)
        + "\nmetaint=" + QByteArray::number(s.metaint) + "\nburst=" + QByteArray::number(s.burstSec) + "\n";
    for (const QByteArray& t : s.titles)
        text += "title=" + t + "\n";
    return WriteFile(contentDir, path + ".icy", text);
}

bool DemoSite::MakeAudio(const QString& file, double seconds, const QString& lavfiSource)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The duration is added to the lavfi source as another option. For example,
    // "sine=frequency=440" becomes "sine=frequency=440:duration=2" and "anullsrc" becomes
    // "anullsrc=duration=2". Output is stereo at 44.1 kHz.
    QStringList args = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        lavfiSource + (lavfiSource.contains('=') ? ":" : "=") + "duration=" + QString::number(seconds), "-ac", "2", "-ar", "44100"};
    if (file.endsWith(".mp3", Qt::CaseInsensitive))
        args << "-b:a" << "128k" << "-write_xing" << "0" << "-id3v2_version" << "0";
    args << file;
    QProcess p;
    p.start("ffmpeg", args);
    // Success means ffmpeg finished within 60 s and exited normally with code 0.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
