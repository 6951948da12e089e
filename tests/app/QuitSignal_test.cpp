// SIGTERM (a session logout) and SIGINT (Ctrl+C) end the real program as "Закрыть" does: within
// a second, while it plays and downloads, with a normal exit and its files intact.
#include "support/DemoSite.h"
#include "support/PrivateX.h"
#include "support/Require.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QByteArray Read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct QuitCase {
    int Signal;
    bool Connecting;   // quit while a station that never answers is being opened
    const char* Name;
};

class QuitSignal : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitSignal, EndsAPlayingProgramLikeClose)
{
    const QuitCase c = GetParam();
    ORV_REQUIRE_PROGRAM("Xvfb");
    ORV_REQUIRE_PROGRAM("ffmpeg");
    // The site: one long track, and a track list that trickles in so a refresh is under way.
    QTemporaryDir content;
    ASSERT_TRUE(DemoSite::MakeAudio(content.filePath("track.mp3"), 60, "anoisesrc=color=pink:amplitude=0.2"));
    DemoSite site(content.path());
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    const QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist>\n<item><song src=\""
        + site.Url("/track.mp3").toUtf8() + "\" track=\"Noise\" duration=\"1:00\"/><info artist=\"Test\" "
        "album=\"A\"/><itunes link=\"\"/></item>\n</playlist>\n";
    ASSERT_TRUE(DemoSite::WriteFile(content.path(), "ovres/playlist.xml", list));
    ASSERT_TRUE(site.SetFault("/ovres/playlist.xml", "drip=200"));
    ASSERT_TRUE(site.SetFault("/station", "hang"));
    const QString source = site.Url(c.Connecting ? "/station" : "/track.mp3");

    // The program folder: the built program, its list, settings pointing at the site.
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(TestEnv::ProgramDir() + "/orvanta", folder.filePath("orvanta")));
    QFile::setPermissions(folder.filePath("orvanta"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(DemoSite::WriteFile(folder.path(), "playlist.xml", list));
    const QByteArray ini = "[Update]\nInterval=1\nLast=\n\n[Site]\nUrl=" + site.BaseUrl().toUtf8() + "\nText=demo\n";
    ASSERT_TRUE(DemoSite::WriteFile(folder.path(), "options.ini", ini));

    PrivateX x;
    ASSERT_TRUE(x.Start(800, 700));
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtime.path());

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(folder.filePath("orvanta"), {"--play", source});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(TestEnv::WaitFor([&] {
        const QString log = site.RequestLog().join('\n');
        return log.contains(c.Connecting ? "/station" : "/track.mp3") && log.contains("/ovres/playlist.xml");
    }, 20000)) << site.RequestLog().join('\n').toStdString();
    TestEnv::WaitFor([] { return false; }, 1000);   // playing or connecting, the list still trickling in
    ASSERT_EQ(program.state(), QProcess::Running);

    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(pid_t(program.processId()), c.Signal), 0);
    ASSERT_TRUE(program.waitForFinished(10000));
    const qint64 took = t.elapsed();
    EXPECT_LT(took, 1000) << "ms to end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Nothing half-written: the list as it was, no temporary files of the stopped download.
    EXPECT_EQ(Read(folder.filePath("playlist.xml")), list);
    EXPECT_TRUE(Read(folder.filePath("options.ini")).startsWith("[Update]"));
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_FALSE(name.startsWith("playlist.xml.") || name.endsWith(".tmp")) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal,
                         ::testing::Values(QuitCase{SIGTERM, false, "Term"}, QuitCase{SIGINT, false, "Int"},
                                           QuitCase{SIGTERM, true, "TermWhileConnecting"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
