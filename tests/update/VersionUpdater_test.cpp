/*
 * Tests strict parsing of the last version number, the newer-version rule, reading an upgrade
 * descriptor into an offer, and the download worker's choice to keep or drop a descriptor.
 * LastVersionNumber takes only the decimal integer after the last point, and IsNewerVersion
 * compares just those numbers. TakeUpgradeOffer returns an offer only for a newer version with at
 * least one feature, and raises AppError on malformed XML. In every case shown, it deletes the
 * descriptor whether it returns or throws. The last test runs a real TLoader against a DemoSite,
 * including its fault URLs.
 */
#include "content/TLoader.h"
#include "platform/AppError.h"
#include "support/DemoSite.h"
#include "support/TestEnv.h"
#include "update/VersionUpdater.h"

#include <QPointer>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A string with no point counts as a whole number, a minus sign after the last point is accepted
// ("7.-3" gives -3), and 2147483647, the largest int, still parses.
TEST(LastVersionNumber, TakesTheNumberAfterTheLastPoint)
{
    const struct {
        const char* Text;
        int Number;
    } cases[] = { { "1.2.4.114", 114 }, { "115", 115 }, { "1.3.0.5", 5 }, { "7.-3", -3 },
                  { "0.0.0.2147483647", 2147483647 } };
    for (const auto& c : cases)
        EXPECT_EQ(LastVersionNumber(c.Text), c.Number) << c.Text;
}

TEST(LastVersionNumber, RaisesOnEverythingElse)
{
    // The parse is strict: no surrounding spaces, no hex, no exponent and no trailing junk, and
    // 2147483648, one past the int range, is rejected rather than wrapped.
    for (const char* text : { "", "1.2.4.", "1.2.4.x", "1.2.4.11a", "1.2.4. 5", "1.2.4.5 ",
                              "1.2.4.0x10", "1.2.4.2147483648", "1.2.4.1e3", "abc" })
        EXPECT_THROW(LastVersionNumber(text), AppError) << text;
}

TEST(IsNewerVersion, OnlyTheLastNumbersCount)
{
    const struct {
        const char* Announced;
        const char* Running;
        bool Newer;
    } cases[] = {
        { "1.2.4.114", "1.2.4.113", true },  { "1.2.4.113", "1.2.4.113", false },
        { "1.2.4.112", "1.2.4.113", false }, { "1.3.0.5", "1.2.4.113", false },
        { "0.0.0.114", "1.2.4.113", true },  { "115", "1.2.4.113", true },
        { "113", "1.2.4.113", false },       { "1.2.4.114", "", false },
        { "not a version", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.Announced, c.Running), c.Newer) << c.Announced << " / " << c.Running;
    // With a real running version, an unparseable announced one raises instead of giving false.
    EXPECT_THROW(IsNewerVersion("1.2.4.x", "1.2.4.113"), AppError);
}

class TakeUpgradeOfferTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& xml)
    {
        // WriteOnly truncates, so each loop case recreates the file the previous case deleted. The
        // QFile closes at scope end, before TakeUpgradeOffer reads it.
        QFile f(File);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        return File;
    }

    QTemporaryDir Dir;
    // Dir is declared before File, so it is built first and filePath has a valid directory.
    QString File = Dir.filePath("upgrade.xml");
};

TEST_F(TakeUpgradeOfferTest, ANewerVersionWithFeaturesIsOffered)
{
    const auto offer = TakeUpgradeOffer(
        Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<upgrade version=\"1.2.4.114\" url=\"http://127.0.0.1:9/ovs.exe\">"
              "<feature value=\"Новый эквалайзер\"/><group><feature/></group>"
              "<feature value=\"Исправлен звук\"></feature></upgrade>"),
        "1.2.4.113");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->Version, "1.2.4.114");
    EXPECT_EQ(offer->SetupURL, "http://127.0.0.1:9/ovs.exe");
    // Every feature element counts, even one nested in another element or one without a value
    // (which gives ""), in document order.
    EXPECT_EQ(offer->Features, QStringList({ "Новый эквалайзер", "", "Исправлен звук" }));
    // A successful read consumes the descriptor.
    EXPECT_FALSE(QFileInfo::exists(File));
}

TEST_F(TakeUpgradeOfferTest, NothingIsOfferedAndTheFileIsGoneInEveryOtherCase)
{
    const struct {
        QByteArray Xml;
        bool Throws;
        const char* What;
    } cases[] = {
        { "<u version=\"1.2.4.113\" url=\"x\"><feature value=\"a\"/></u>", false, "equal version" },
        { "<u version=\"1.2.5.100\" url=\"x\"><feature value=\"a\"/></u>", false, "smaller last number" },
        { "<u version=\"1.2.4.114\" url=\"x\"></u>", false, "no feature" },
        { "<u version=\"1.2.4.1x4\" url=\"x\"><feature value=\"a\"/></u>", true, "not a number" },
        { "<u url=\"x\"><feature value=\"a\"/></u>", true, "no version" },
        { "", true, "empty file" },
        { "<?xml version=\"1.0\"?>", true, "no root" },
        { "<u version=\"1.2.4.114\"><feature value=\"a\"/>", true, "cut off" },
        { "<!DOCTYPE u [<!ENTITY e \"x\">]><u version=\"1.2.4.114\"><feature value=\"&e;\"/></u>", true,
          "a DTD" },
    };
    for (const auto& c : cases) {
        if (c.Throws)
            EXPECT_THROW(TakeUpgradeOffer(Write(c.Xml), "1.2.4.113"), AppError) << c.What;
        else
            EXPECT_FALSE(TakeUpgradeOffer(Write(c.Xml), "1.2.4.113")) << c.What;
        // Checked after both outcomes, so a failed parse must remove the file too.
        EXPECT_FALSE(QFileInfo::exists(File)) << c.What;
    }
}

TEST_F(TakeUpgradeOfferTest, AnEmptyDocumentRaisesTheEmptyXmlMessage)
{
    try {
        TakeUpgradeOffer(Write("  "), "1.2.4.113");
        FAIL() << "no error";
    } catch (const AppError& e) {
        // Whitespace-only content counts as empty XML and gets this exact message, unlike other
        // parse failures.
        EXPECT_EQ(e.Message(), "Пустой XML! Работа прервана!");
    }
    EXPECT_THROW(TakeUpgradeOffer(Dir.filePath("missing.xml"), "1.2.4.113"), AppError);
}

TEST_F(TakeUpgradeOfferTest, ARunningProgramWithoutVersionIsNeverOffered)
{
    // The file is removed even when the running version is empty and nothing is offered.
    EXPECT_FALSE(TakeUpgradeOffer(Write("<u version=\"1.2.4.114\"><feature value=\"a\"/></u>"), ""));
    EXPECT_FALSE(QFileInfo::exists(File));
}
}

// The descriptor is read on the download worker: one that does not read never reaches the file,
// so the window is not offered and nothing is shown.
TEST(UpgradeDownload, OnlyAReadableDescriptorIsKept)
{
    QTemporaryDir content, program;
    DemoSite::WriteFile(content.path(), "good/ovres/upgrade.xml", "<u version=\"1.2.4.114\" url=\"http://x/s\"><feature value=\"a\"/></u>");
    DemoSite::WriteFile(content.path(), "dtd/ovres/upgrade.xml", "<!DOCTYPE u><u version=\"9\"/>");
    DemoSite site(content.path());
    ASSERT_TRUE(site.IsRunning()) << site.Error().toStdString();
    const struct {
        const char* Name;
        QString Url;
        bool Kept;
    } cases[] = {
        { "good", site.Url("/good/ovres/upgrade.xml"), true },
        { "empty 200", site.FaultUrl("empty", "/good/ovres/upgrade.xml"), false },
        { "HTML 200", site.FaultUrl("html", "/good/ovres/upgrade.xml"), false },
        { "DTD", site.Url("/dtd/ovres/upgrade.xml"), false },
    };
    for (const auto& c : cases) {
        const QString local = program.filePath(QString::fromLatin1(c.Name) + ".xml");
        int downloads = 0, failures = 0;
        // The QPointer turns null when the loader is destroyed; the test treats that as the end of
        // the run.
        QPointer<TLoader> l = new TLoader;
        l->URLFile = c.Url;
        l->LocalFile = local;
        // The check is installed before the callbacks and before start, and each case expects
        // exactly one of OnDownload or OnFailure.
        CheckUpgradeOnWorker(*l);
        l->OnDownload = [&](TLoader*) { downloads++; };
        l->OnFailure = [&](TLoader*) { failures++; };
        l->start();
        ASSERT_TRUE(TestEnv::WaitFor([&] { return l.isNull(); }, 20000)) << c.Name;
        EXPECT_EQ(downloads, c.Kept ? 1 : 0) << c.Name;
        EXPECT_EQ(failures, c.Kept ? 0 : 1) << c.Name;
        // A rejected descriptor must not remain at the local path.
        EXPECT_EQ(QFileInfo::exists(local), c.Kept) << c.Name;
    }
}
