// The mail settings as the installation's options.ini gives them.
#include "content/InstallSettings.h"
#include "content/MailSettings.h"
#include "content/TIniFile.h"

#include <gtest/gtest.h>

namespace {

// TIniFile is given an empty path and its text is set directly, so no file is touched. Going
// through InstallSettings::Read tests the same path the installation's options.ini takes.
MailSettings FromIni(const QString& text)
{
    TIniFile ini(QString{});
    ini.SetText(text);
    return MailSettings::From(InstallSettings::Read(ini));
}

TEST(MailSettings, FromTheInstallationsMailSection)
{
    const MailSettings full = FromIni(
        "[Mail]\nHost=smtp.label.test\nPort=587\nUser=box\nHelo=player\n"
        "Support=support@label.test\nAllowPlainAuth=true\n");
    EXPECT_EQ(full.Host, QString("smtp.label.test"));
    EXPECT_EQ(full.Port, 587);
    EXPECT_EQ(full.User, QString("box"));
    EXPECT_EQ(full.Helo, QString("player"));
    EXPECT_EQ(full.Support, QString("support@label.test"));
    EXPECT_TRUE(full.AllowPlainAuth);
    EXPECT_TRUE(full.CaFile.isEmpty());

    // Port 25 and no password in clear unless the installation says otherwise.
    const MailSettings bare = FromIni("[Mail]\nHost=smtp.label.test\nPassword=ignored\n");
    // Without a Port key the port is 25. Without AllowPlainAuth, plain authentication stays off.
    EXPECT_EQ(bare.Port, 25);
    EXPECT_FALSE(bare.AllowPlainAuth);
    // An explicit Port=0 falls back to 25, the same as a missing key.
    EXPECT_EQ(FromIni("[Mail]\nPort=0\n").Port, 25);
}

} // namespace
