/*
 * Checks StartVerifiedSetup with small shell scripts that write one word into a marker file, so a
 * test can see which bytes actually ran. Certificates come from one TestPki made per suite. A
 * verified setup is started from a copy in a hidden ".ovs-" folder that only its owner may use.
 * Unsigned, tampered or wrongly signed files are deleted along with their signature and leave no
 * folder. A verified file that cannot run is kept and reported as NotStarted, and the folder is
 * still removed.
 */
#include "update/SetupLauncher.h"
#include "TestPki.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Shared by every test of the suite, made in SetUpTestSuite and released in TearDownTestSuite.
std::unique_ptr<TestPki> Pki;

bool WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    // True only when every byte was written; Truncate makes a shorter rewrite replace the whole
    // old content.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    // Gives an empty array while the marker does not exist yet, so the polling conditions simply
    // keep waiting.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SetupLauncher : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Pki = std::make_unique<TestPki>(); }
    static void TearDownTestSuite() { Pki.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(Pki->Ok) << "openssl could not make the test certificates";
        ASSERT_TRUE(Dir.isValid());
    }

    // A setup program that writes `word` into the marker file.
    QByteArray Script(const char* word) const
    {
        // The marker path is quoted for the shell, and encodeName converts it to the local file
        // name bytes.
        return "#!/bin/sh\necho " + QByteArray(word) + " > '" + QFile::encodeName(Marker) + "'\n";
    }

    QStringList PrivateFolders() const
    {
        // QDir::Hidden is needed because the folder names begin with a dot.
        return QDir(Dir.path()).entryList({ ".ovs-*" }, QDir::Dirs | QDir::Hidden);
    }

    TSetupTrust Trust() const { return { TestPki::Publisher, Pki->CaFile() }; }

    QTemporaryDir Dir;
    // These initializers call Dir, which is declared earlier and therefore already constructed.
    QString Setup = Dir.filePath("ovs.exe");
    QString Signature = Dir.filePath("ovs.exe.p7s");
    QString Marker = Dir.filePath("marker");
};

TEST_F(SetupLauncher, StartsAVerifiedCopyFromAPrivateFolder)
{
    ASSERT_TRUE(WriteFile(Setup, Script("good")));
    ASSERT_TRUE(Pki->Sign(Setup, Signature, TestPki::Good));
    EXPECT_EQ(StartVerifiedSetup(Setup, Signature, Trust()), TSetupStart::Started);
    // The setup runs on its own, so the marker is polled for up to 5 s.
    EXPECT_TRUE(TestEnv::WaitFor([&] { return ReadFile(Marker) == "good\n"; }, 5000));
    const QStringList folders = PrivateFolders();
    ASSERT_EQ(folders.size(), 1);
    // The expected value grants only the owner and user bits, so any group or other permission
    // makes this fail.
    EXPECT_EQ(QFileInfo(Dir.filePath(folders[0])).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                  | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
        << "the folder of the copy is the owner's alone";
}

TEST_F(SetupLauncher, RefusesAndDeletesEveryBadSetup)
{
    enum Fault { Unsigned, Tampered, WrongSigner, Untrusted };
    const struct {
        Fault F;
        const char* What;
    } cases[] = {
        { Unsigned, "no signature" },
        { Tampered, "changed after signing" },
        { WrongSigner, "signed by another publisher" },
        { Untrusted, "signed under an untrusted CA" },
    };
    for (const auto& c : cases) {
        // Each case writes the setup again because the previous case deleted it; the first case is
        // Unsigned, so no signature file exists yet.
        ASSERT_TRUE(WriteFile(Setup, Script("bad")));
        const TestPki::Signer signer = c.F == WrongSigner ? TestPki::OtherPublisher
            : c.F == Untrusted                             ? TestPki::Untrusted
                                                           : TestPki::Good;
        if (c.F != Unsigned) {
            ASSERT_TRUE(Pki->Sign(Setup, Signature, signer));
        }
        if (c.F == Tampered) {
            // The file is signed as "bad" and then rewritten, so the signature no longer covers
            // its bytes.
            ASSERT_TRUE(WriteFile(Setup, Script("bad2")));
        }
        EXPECT_EQ(StartVerifiedSetup(Setup, Signature, Trust()), TSetupStart::NotVerified) << c.What;
        EXPECT_FALSE(QFileInfo::exists(Setup)) << c.What;
        EXPECT_FALSE(QFileInfo::exists(Signature)) << c.What;
        EXPECT_TRUE(PrivateFolders().isEmpty()) << c.What;
    }
    QThread::msleep(200);  // a wrongly started setup would have written its marker by now
    EXPECT_FALSE(QFileInfo::exists(Marker));
}

TEST_F(SetupLauncher, NoPublisherMeansNothingStarts)
{
    ASSERT_TRUE(WriteFile(Setup, Script("good")));
    ASSERT_TRUE(Pki->Sign(Setup, Signature, TestPki::Good));
    // An empty publisher name must refuse a good signature, and the refused file is deleted.
    EXPECT_EQ(StartVerifiedSetup(Setup, Signature, { QString(), Pki->CaFile() }), TSetupStart::NotVerified);
    EXPECT_FALSE(QFileInfo::exists(Setup));
}

TEST_F(SetupLauncher, AFileSwappedAfterTheCheckIsNotTheOneThatRuns)
{
    ASSERT_TRUE(WriteFile(Setup, Script("good")));
    ASSERT_TRUE(Pki->Sign(Setup, Signature, TestPki::Good));
    // Passed to StartVerifiedSetup as its fourth argument; it rewrites the original with an "evil"
    // script. A marker of "good" shows that the bytes which ran were the verified ones.
    const auto swap = [&] {
        ASSERT_TRUE(WriteFile(Setup, Script("evil")));
        for (const QString& f : PrivateFolders())  // the copy cannot be replaced from outside either
            EXPECT_FALSE(QFileInfo(Dir.filePath(f)).permissions() & QFileDevice::WriteOther);
    };
    EXPECT_EQ(StartVerifiedSetup(Setup, Signature, Trust(), swap), TSetupStart::Started);
    EXPECT_TRUE(TestEnv::WaitFor([&] { return !ReadFile(Marker).isEmpty(); }, 5000));
    EXPECT_EQ(ReadFile(Marker), "good\n");
}

TEST_F(SetupLauncher, AVerifiedFileThatCannotRunIsReported)
{
    // Signed, but neither a script nor a program format, so starting it fails after verification
    // has passed.
    ASSERT_TRUE(WriteFile(Setup, QByteArray("\x01\x02 no program format\n")));
    ASSERT_TRUE(Pki->Sign(Setup, Signature, TestPki::Good));
    EXPECT_EQ(StartVerifiedSetup(Setup, Signature, Trust()), TSetupStart::NotStarted);
    EXPECT_TRUE(QFileInfo::exists(Setup)) << "a verified setup is kept";
    EXPECT_TRUE(PrivateFolders().isEmpty());
}
}
