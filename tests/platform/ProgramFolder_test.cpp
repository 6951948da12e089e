/*
 * Checks where ProgramFolder::Choose puts the program's data: a writable install keeps the install
 * folder, while a read-only one gets the user folder, seeded once from the install and left alone
 * on later starts.
 */
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProgramFolder, ReadOnlyInstallUsesTheUserFolderSeededWithTheShippedFiles)
{
    QTemporaryDir install, home;
    // Each shipped file holds its own name, so a copy can be traced back to where it came from.
    for (const char* n : { "playlist.xml", "radio.xml", "ads.xml", "options.ini" }) {
        QFile f(install.filePath(QLatin1String(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(n);
    }
    const QString data = home.filePath("Orvanta");
    // A writable install uses the install folder itself and creates no user folder.
    EXPECT_EQ(ProgramFolder::Choose(install.path(), true, data), install.path());
    EXPECT_FALSE(QFile::exists(data));

    EXPECT_EQ(ProgramFolder::Choose(install.path(), false, data), data);
    QFile seeded(data + "/radio.xml");
    ASSERT_TRUE(seeded.open(QIODevice::ReadOnly));
    EXPECT_EQ(seeded.readAll(), "radio.xml");

    // A later start keeps what the user's folder holds by then.
    QFile changed(data + "/playlist.xml");
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write("downloaded");
    changed.close();
    // Choosing again must not re-copy over the file the user's folder already holds.
    ProgramFolder::Choose(install.path(), false, data);
    ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
    EXPECT_EQ(changed.readAll(), "downloaded");
}
