// The private folders of earlier updates are removed at the next start; nothing else is.
#include "update/SetupLeftovers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Makes `path` a folder holding one file, last changed at `when`.
void MakeFolder(const QString& path, const QDateTime& when)
{
    ASSERT_TRUE(QDir().mkpath(path));
    QFile f(path + "/ovs.exe");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("setup");
    f.close();
    utimbuf times{};
    times.actime = times.modtime = time_t(when.toSecsSinceEpoch());
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(SetupLeftovers, OnlyOldFoldersOfOurOwnNameGo)
{
    QTemporaryDir dir;
    const QDateTime program = QDateTime::currentDateTime();
    const QDateTime before = program.addSecs(-3600);
    const QDateTime after = program.addSecs(3600);
    struct Case { const char* name; QDateTime when; bool removed; };
    const Case cases[] = {
        {".ovs-a1B2c3", before, true},
        {".ovs-ZZZZZZ", before, true},
        {".ovs-x1y2z3", after, false},     // newer than the program: its update has not run yet
        {".ovs-abc", before, false},       // not the pattern
        {".ovs-abcdefg", before, false},
        {"ovs-abcdef", before, false},
        {".ovs-ab.def", before, false},
        {"music", before, false},
    };
    for (const Case& c : cases)
        MakeFolder(dir.filePath(c.name), c.when);
    // A link with our name to a folder elsewhere: neither the link's target nor its files go.
    QTemporaryDir elsewhere;
    MakeFolder(elsewhere.filePath("keep"), before);
    ASSERT_TRUE(QFile::link(elsewhere.filePath("keep"), dir.filePath(".ovs-linked")));
    // A file with our name is not a folder of ours.
    QFile plain(dir.filePath(".ovs-file00"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    // Another user's folder of that name stays (it can only be set up where we may chown).
    MakeFolder(dir.filePath(".ovs-other1"), before);
    const bool otherOwner = ::chown(QFile::encodeName(dir.filePath(".ovs-other1")).constData(), 65534, 65534) == 0;

    EXPECT_EQ(RemoveOldSetupFolders(dir.path(), program), otherOwner ? 2 : 3);
    if (otherOwner) {
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(".ovs-other1")));
    }
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("keep/ovs.exe")));
    EXPECT_TRUE(QFileInfo(dir.filePath(".ovs-linked")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".ovs-file00")));
    EXPECT_EQ(RemoveOldSetupFolders(dir.path(), program), 0);
}

} // namespace
