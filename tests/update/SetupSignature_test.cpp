/*
 * Checks VerifySetupSignature against certificates from one TestPki shared by the suite. Each test
 * starts from the same 100000-byte setup file. A signature by the publisher over exactly those
 * bytes is accepted. Other signers, changed or appended bytes, a missing publisher or CA file,
 * missing files and damaged signature data are all refused.
 */
#include "update/SetupSignature.h"
#include "TestPki.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Made once in SetUpTestSuite and released in TearDownTestSuite, so the certificates are generated
// once per suite.
std::unique_ptr<TestPki> Pki;

bool WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    // With WriteOnly alone QFile truncates, so writing the halved signature later replaces the
    // whole old file.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

class SetupSignature : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Pki = std::make_unique<TestPki>(); }
    static void TearDownTestSuite() { Pki.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(Pki->Ok) << "openssl could not make the test certificates";
        ASSERT_TRUE(Dir.isValid());
        // Written afresh before each test, so a test that alters the bytes cannot affect the next
        // one.
        ASSERT_TRUE(WriteFile(Setup, QByteArray(100000, 'x') + "setup"));
    }

    TSetupTrust Trust() const { return { TestPki::Publisher, Pki->CaFile() }; }

    QTemporaryDir Dir;
    QString Setup = Dir.filePath("ovs.exe");
    QString Signature = Dir.filePath("ovs.exe.p7s");
};

TEST_F(SetupSignature, AcceptsThePublishersSignatureOverTheExactBytes)
{
    ASSERT_TRUE(Pki->Sign(Setup, Signature, TestPki::Good));
    QString why;
    // The optional last argument receives the reason, printed if the check fails.
    EXPECT_TRUE(VerifySetupSignature(Setup, Signature, Trust(), &why)) << why.toStdString();
}

TEST_F(SetupSignature, RefusesSignersThatAreNotThePublisher)
{
    const struct {
        TestPki::Signer Signer;
        const char* What;
    } cases[] = {
        { TestPki::OtherPublisher, "another publisher's certificate" },
        { TestPki::NoCodeSigning, "the publisher's name without code signing" },
        { TestPki::Untrusted, "the publisher's name from a CA that is not trusted" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Pki->Sign(Setup, Signature, c.Signer)) << c.What;
        // Each case signs again over the same file, replacing the previous signature.
        EXPECT_FALSE(VerifySetupSignature(Setup, Signature, Trust())) << c.What;
    }
}

TEST_F(SetupSignature, RefusesChangedBytes)
{
    ASSERT_TRUE(Pki->Sign(Setup, Signature, TestPki::Good));
    QByteArray bytes = QByteArray(100000, 'x') + "setup";
    // Index 500 lies inside the run of 'x', so the size stays the same and only the content
    // differs.
    bytes[500] = 'y';
    ASSERT_TRUE(WriteFile(Setup, bytes));
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, Trust())) << "one byte changed";
    ASSERT_TRUE(WriteFile(Setup, QByteArray(100000, 'x') + "setup!"));
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, Trust())) << "one byte appended";
}

TEST_F(SetupSignature, RefusesMissingOrBrokenSignaturesAndMissingTrust)
{
    ASSERT_TRUE(Pki->Sign(Setup, Signature, TestPki::Good));
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, { QString(), Pki->CaFile() }))
        << "no publisher configured";
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, { "Orvanta Test", Pki->CaFile() }))
        << "a publisher that only begins the same";
    // An empty CA file makes the check rely on the system's store.
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, { TestPki::Publisher, QString() }))
        << "the system's store does not hold the test CA";
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, { TestPki::Publisher, Dir.filePath("none.crt") }))
        << "a CA file that does not exist";
    EXPECT_FALSE(VerifySetupSignature(Dir.filePath("none"), Signature, Trust())) << "no setup";
    EXPECT_FALSE(VerifySetupSignature(Setup, Dir.filePath("none.p7s"), Trust())) << "no signature";

    QFile sig(Signature);
    ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
    const QByteArray der = sig.readAll();
    sig.close();
    // Half of the signature's DER bytes, so the structure ends partway through.
    ASSERT_TRUE(WriteFile(Signature, der.left(der.size() / 2)));
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, Trust())) << "a truncated signature";
    ASSERT_TRUE(WriteFile(Signature, "not a signature"));
    EXPECT_FALSE(VerifySetupSignature(Setup, Signature, Trust())) << "garbage";
}
}
