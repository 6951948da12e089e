// End to end against a real Icecast 2 server on 127.0.0.1, fed by the ffmpeg tool, with titles
// changed through Icecast's admin interface (UTF-8 and Windows-1251 bytes).
#include "AudioTestKit.h"
#include "support/Require.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

using namespace AudioTestKit;

namespace {
quint16 FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// One blocking HTTP GET on 127.0.0.1; the status line and headers, "" on failure.
QByteArray HttpHead(quint16 port, const QByteArray& target, const QByteArray& auth = QByteArray())
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(1000))
        return QByteArray();
    QByteArray req = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n";
    if (!auth.isEmpty())
        req += "Authorization: Basic " + auth.toBase64() + "\r\n";
    s.write(req + "\r\n");
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!got.contains("\r\n\r\n") && t.elapsed() < 2000 && s.waitForReadyRead(500))
        got += s.readAll();
    return got;
}

class Icecast : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORV_REQUIRE_COMPONENT("icecast2 (/usr/bin/icecast2)", QFileInfo::exists("/usr/bin/icecast2"));
        SetUpLayer();
        ASSERT_TRUE(dir.isValid());
        port = FreePort();
        ASSERT_TRUE(StartServer());
        ASSERT_TRUE(StartSource());
    }
    void TearDown() override
    {
        for (QProcess* p : {&source, &server})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(1000);
            }
    }
    bool StartServer()
    {
        const QString logs = dir.path() + "/log";
        QDir().mkpath(logs);
        QString owner;
        if (geteuid() == 0) {
            // Icecast refuses root unless it may drop to its own user, who must own the logs.
            const passwd* pw = getpwnam("icecast2");
            const group* gr = getgrnam("icecast");
            if (!pw || !gr)
                return false;
            chmod(dir.path().toLocal8Bit().constData(), 0755);
            if (chown(logs.toLocal8Bit().constData(), pw->pw_uid, gr->gr_gid) != 0)
                return false;
            owner = "<changeowner><user>icecast2</user><group>icecast</group></changeowner>";
        }
        const QString config = QString(R"(<icecast>
  <limits><clients>20</clients><sources>2</sources><burst-size>65536</burst-size><source-timeout>10</source-timeout></limits>
  <authentication><source-password>srcpw</source-password><admin-user>admin</admin-user><admin-password>adminpw</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>%1</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>%2</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>%3</security>
</icecast>
)").arg(port).arg(logs, owner);
        const QString file = dir.path() + "/icecast.xml";
        if (!WriteAll(file, config.toUtf8()))
            return false;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start("/usr/bin/icecast2", {"-c", file});
        if (!server.waitForStarted(3000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (HttpHead(port, "/").startsWith("HTTP/"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    bool StartSource()
    {
        source.setProcessChannelMode(QProcess::MergedChannels);
        source.start(Tool("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a",
                                      "128k", "-content_type", "audio/mpeg", "-f", "mp3",
                                      QString("icecast://source:srcpw@127.0.0.1:%1/live.mp3").arg(port)});
        if (!source.waitForStarted(3000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (HttpHead(port, "/live.mp3").contains(" 200 "))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    bool SetTitle(const QByteArray& bytes)
    {
        const QByteArray target = "/admin/metadata?mount=/live.mp3&mode=updinfo&song=" + bytes.toPercentEncoding();
        return HttpHead(port, target, "admin:adminpw").contains(" 200 ");
    }
    QTemporaryDir dir;
    quint16 port = 0;
    QProcess server, source;
};
}

TEST_F(Icecast, TitlesArriveDecodedAndNotBeforeTheirAudio)
{
    ASSERT_TRUE(SetTitle("First Song"));
    QThread::msleep(2500);  // the server holds this much audio for the burst on connect
    TBassSimpleFX player(nullptr);
    QStringList titles;
    player.OnTitleChange = [&](TBassSimple* p) { titles << p->title; };
    const QString url = QString("http://127.0.0.1:%1/live.mp3").arg(port);
    QElapsedTimer connect;
    connect.start();
    player.Play(url);
    ASSERT_TRUE(AudioTestKit::WaitOpened(player));
    ASSERT_EQ(player.Status(), 1);
    EXPECT_LT(connect.elapsed(), 3000);
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles[0], "Loading ...");
    ASSERT_TRUE(TestEnv::WaitFor([&] { return titles.contains("First Song"); }, 3000)) << titles.join("|").toStdString();

    const QString utf8 = QStringLiteral("Кино - Группа крови");
    QElapsedTimer sent;
    sent.start();
    ASSERT_TRUE(SetTitle(utf8.toUtf8()));
    ASSERT_TRUE(TestEnv::WaitFor([&] { return titles.contains(utf8); }, 8000)) << titles.join("|").toStdString();
    // Heard after the audio that was buffered before it, not when it was received.
    EXPECT_GT(sent.elapsed(), 1000);

    ASSERT_TRUE(SetTitle(QByteArray("\xC0\xEB\xE8\xF1\xE0 - \xD2\xF0\xE0\xF1\xF1\xE0")));  // Windows-1251
    ASSERT_TRUE(TestEnv::WaitFor([&] { return titles.contains(QStringLiteral("Алиса - Трасса")); }, 8000))
        << titles.join("|").toStdString();
    EXPECT_EQ(player.Status(), 1);
    player.Stop();
    EXPECT_EQ(player.Status(), -1);
}
