/*
 * Checks that a named lock file under XDG_RUNTIME_DIR admits one holder at a time and that a file
 * left by a dead process does not block a new holder.
 */
#include "platform/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir runtime;
    // The lock file is placed under this folder, so each test gets a fresh, empty one.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    auto first = std::make_unique<SingleInstance>(QStringLiteral("OV_1"));
    ASSERT_TRUE(first->TryAcquire());
    EXPECT_EQ(first->LockPath(), runtime.filePath(QStringLiteral("OV_1")));
    SingleInstance second(QStringLiteral("OV_1"));
    EXPECT_FALSE(second.TryAcquire());
    // Destroying the first holder releases the lock.
    first.reset();
    EXPECT_TRUE(second.TryAcquire());
}

TEST(SingleInstance, LockOfACrashedCopyIsTakenOver)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // What a copy that died leaves behind: its pid (long gone), host and name.
    QFile f(runtime.filePath(QStringLiteral("OV_1")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file lists a pid that is assumed not to be running, then a name, then this machine's
    // host name.
    f.write("999999\norvanta\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();
    SingleInstance guard(QStringLiteral("OV_1"));
    EXPECT_TRUE(guard.TryAcquire());
}
