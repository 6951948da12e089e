/*
 * Tests TIniFile, which loads ini text from a file or a string, reads typed values with defaults
 * and saves edits back into the same text. It also tests InstallSettings::Read, which turns a
 * loaded file into checked installation settings. Last, it tests TIniWriter, which accepts writes
 * from the caller and puts them on disk later, on Flush or when it is destroyed. The tests require
 * that saving changes only the keys written, adding new keys to their section and new sections at
 * the end. Bad or out-of-range values must fall back to defaults, and a path whose folder is
 * missing must create no file.
 */
#include "content/InstallSettings.h"
#include "content/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // An open failure is not checked; readAll then yields an empty array, which fails any
    // comparison with expected text.
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
}

TEST(IniFile, WritingKeepsCommentsOrderOtherSectionsAndBackslashes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.ini"));
    // The text holds comments of both kinds, an empty value, a blank line, an unknown section,
    // backslashes and a line without '='. All of these must survive a save.
    const QByteArray original = "; the label's settings\n[Update]\nInterval=1\nLast=\n\n[Foreign]\nZ=1\nA=C:\\Music\\new\n"
                                "garbage line without equals\n# another comment\n";
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(original);
    }
    TIniFile ini(path);
    ini.Load();
    // Backslashes are read as they stand, with no escape processing.
    EXPECT_EQ(ini.ReadString("Foreign", "A", ""), "C:\\Music\\new");
    ini.WriteString("Update", "Last", "16.12.2026 10:00:00");
    ini.WriteString("Update", "New", "x");
    ini.WriteString("Extra", "Key", "v");
    ASSERT_TRUE(ini.Save());
    // Last is replaced in place, and New goes after Update's last key, before the blank line. The
    // new section Extra is appended at the end, and every other line is unchanged byte for byte.
    EXPECT_EQ(ReadAll(path),
              "; the label's settings\n[Update]\nInterval=1\nLast=16.12.2026 10:00:00\nNew=x\n\n[Foreign]\nZ=1\n"
              "A=C:\\Music\\new\ngarbage line without equals\n# another comment\n[Extra]\nKey=v\n");
}

TEST(IniFile, BadValuesGiveDefaults)
{
    TIniFile ini(QString {});
    ini.SetText("[Update]\nInterval=abc\n[Mail]\nPort=70000\nAllowPlainAuth=maybe\n[Time]\nServer=ntp.example:99999\n\x01\x02 binary\n");
    // "abc" is not a number, so the default 1 comes back. The range 0 to 1000 is also passed in.
    EXPECT_EQ(ini.ReadInteger("Update", "Interval", 1, 0, 1000), 1);
    const InstallSettings s = InstallSettings::Read(ini);
    // Port 70000 is out of range and gives 25. "maybe" is not a boolean and leaves plain
    // authentication off.
    EXPECT_EQ(s.MailPort, 25);
    EXPECT_FALSE(s.AllowPlainAuth);
    EXPECT_EQ(s.TimeHost(), "ntp.example");
    // A port of 99999 is rejected while the host is kept, and the port falls back to 123, the
    // standard NTP port.
    EXPECT_EQ(s.TimePort(), 123);
}

TEST(IniFile, InstallationSettingsAreReadOnce)
{
    TIniFile ini(QString {});
    ini.SetText("[Site]\nUrl=http://label.example/\nPage8=http://label.example/shop\n[Time]\nServer=127.0.0.1:1123\n"
                "[Mail]\nHost=mail\nPort=587\nAllowPlainAuth=true\n[Setup]\nPublisher=Label Ltd\n");
    const InstallSettings s = InstallSettings::Read(ini);
    // The trailing slash of the Url key is dropped.
    EXPECT_EQ(s.SiteUrl, "http://label.example");  // no trailing slash
    // PageN keys are numbered from 1, so Page8 lands at index 7.
    EXPECT_EQ(s.Pages[7], "http://label.example/shop");
    EXPECT_EQ(s.TimeHost(), "127.0.0.1");
    // Server is split at the colon into host and port.
    EXPECT_EQ(s.TimePort(), 1123);
    EXPECT_EQ(s.MailPort, 587);
    EXPECT_TRUE(s.AllowPlainAuth);
    EXPECT_EQ(s.SetupPublisher, "Label Ltd");
}

TEST(IniFile, FailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    // The folder does not exist, so the file cannot be created. Save must report false and leave
    // nothing behind.
    const QString path = dir.filePath(QStringLiteral("missing-folder/options.ini"));
    TIniFile ini(path);
    ini.WriteString("Update", "Last", "x");
    EXPECT_FALSE(ini.Save());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Values written away from the caller: the newest value of a key wins, the rest of the file stays,
// and what was asked for is on disk after Flush and after the writer has gone.
TEST(IniWriter, NewestValueWinsAndNothingIsLostAtTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.ini"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("; kept\n[Update]\nInterval=3\n");
    }
    {
        // The writer lives in this block; its destruction at the closing brace must write whatever
        // is still pending.
        TIniWriter writer(path);
        writer.WriteString(QStringLiteral("Update"), QStringLiteral("Last"), QStringLiteral("first"));
        writer.Flush();
        // After Flush the first value is on disk, added after the existing key, with the comment
        // kept.
        EXPECT_EQ(ReadAll(path), "; kept\n[Update]\nInterval=3\nLast=first\n");
        // Fifty quick writes to one key are followed by a new section. Only the last value may
        // reach the file.
        for (int i = 0; i < 50; ++i)
            writer.WriteString(QStringLiteral("Update"), QStringLiteral("Last"), QString::number(i));
        writer.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("v"));
    }
    EXPECT_EQ(ReadAll(path), "; kept\n[Update]\nInterval=3\nLast=49\n[Other]\nKey=v\n");
    // QDir::Hidden also lists dot-files, so no temporary or hidden file may be left beside
    // options.ini.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList { QStringLiteral("options.ini") });
}

// A folder that cannot be written: the writer gives up quietly and the owner can still end.
TEST(IniWriter, UnwritableFolderEndsQuietly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing-folder/options.ini"));
    TIniWriter writer(path);
    writer.WriteString(QStringLiteral("Update"), QStringLiteral("Last"), QStringLiteral("x"));
    // Flush must return even though nothing can be written, and no file may appear.
    writer.Flush();
    EXPECT_FALSE(QFileInfo::exists(path));
}
