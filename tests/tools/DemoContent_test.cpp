// The demo content's documents (made without the sounds and pictures, which take minutes), read
// by xmllint, iconv and openssl, and the shipped lists made from the same script.
#include "support/DemoSite.h"
#include "support/TestEnv.h"
#include "ToolRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {
// A missing or unreadable file reads as an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every `attribute` of every `element`, in document order.
QList<QByteArray> Attributes(const QString& file, const QString& element, const QString& attribute)
{
    QList<QByteArray> values;
    // A parse error makes atEnd true, so only values before it are kept. An element without the
    // attribute adds an empty entry, so lists read from one file stay aligned by position.
    QXmlStreamReader xml(ReadAll(file));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
            values << xml.attributes().value(attribute).toUtf8();
    }
    return values;
}

// The documents are made once per script version into the build tree and shared by the tests
// (they run in separate processes, so a lock file guards the making).
class DemoContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString script = TestEnv::SourceDir() + "/scripts/make-demo-content.sh";
        Root = TestEnv::BuildDir() + "/test-demo-content";
        QDir().mkpath(Root);
        QLockFile lock(Root + "/.lock");
        // With stale time 0, a long making in another process is never taken over because of its
        // age.
        lock.setStaleLockTime(0);
        // Waits up to 180 s, more than the script's 170 s, so a second process outwaits the first
        // one's making; on timeout Made stays false and every test fails in SetUp.
        if (!lock.tryLock(180000))
            return;
        // Hashing the script together with the top CMakeLists.txt remakes the documents when
        // either of them changes.
        const QByteArray stamp = QCryptographicHash::hash(ReadAll(script) + ReadAll(TestEnv::SourceDir() + "/CMakeLists.txt"),
                                                          QCryptographicHash::Sha1).toHex();
        Made = ReadAll(Root + "/stamp") == stamp;
        if (Made)
            return;
        // Cleared first so that files the script no longer makes cannot linger.
        QDir(Root + "/site").removeRecursively();
        const ToolResult r = RunTool("bash", {script, "--no-media", "--out", Root + "/site", "--lists-to", Root + "/lists"}, 170000);
        // The stamp is written only after the script succeeded, so a failed or cut run is redone
        // next time.
        Made = r.code == 0 && DemoSite::WriteFile(Root, "stamp", stamp);
        // The script's own output goes to stderr so the failure can be read in the test log.
        if (!Made)
            std::fprintf(stderr, "%s%s", r.out.constData(), r.err.constData());
    }
    void SetUp() override
    {
        ASSERT_TRUE(Made);
    }
    static QString Site(const QString& rel) { return Root + "/site/" + rel; }
    static QByteArray XPath(const QString& rel, const QString& expr)
    {
        // The XPath result, a count or a string, is trimmed so it compares as a bare value.
        return RunTool("xmllint", {"--xpath", expr, Site(rel)}).out.trimmed();
    }
    static QString Root;
    static bool Made;
};
QString DemoContentTest::Root;
bool DemoContentTest::Made = false;
}

TEST_F(DemoContentTest, RadioHasTwentyFourStationsThatTheSiteServes)
{
    // With --noout, only the well-formedness of the four documents is checked.
    EXPECT_EQ(RunTool("xmllint", {"--noout", Site("ovres/radio.xml"), Site("ovres/ads.xml"), Site("ovres/upgrade.xml"),
                                  Site("ovres/playlist-more.xml")}).code, 0);
    EXPECT_EQ(XPath("ovres/radio.xml", "count(/radio/track)"), "24");
    const QList<QByteArray> urls = Attributes(Site("ovres/radio.xml"), "track", "url");
    const QList<QByteArray> hours = Attributes(Site("ovres/radio.xml"), "track", "hour");
    ASSERT_EQ(urls.size(), 24);
    // Hour h needs the zero-padded name in the URL and in the file name, e.g. h = 5 gives
    // ".../radio/05" and radio/05.icy, but the unpadded "5" in the hour attribute.
    for (int h = 0; h < 24; ++h) {
        const QByteArray hh = QByteArray::number(h).rightJustified(2, '0');
        EXPECT_EQ(urls[h], "http://127.0.0.1:8780/radio/" + hh);
        EXPECT_EQ(hours[h], QByteArray::number(h));
        EXPECT_TRUE(QFile::exists(Site("radio/" + hh + ".icy"))) << h;
    }
    // Station 5 speaks Windows-1251, station 7 quotes and semicolons.
    const QByteArray cp1251 = ReadAll(Site("radio/05.icy"));
    // Compared as raw bytes, so only the single-byte encoding matches; a UTF-8 copy of the same
    // name would not.
    EXPECT_TRUE(cp1251.contains(QByteArray("\xcf\xf3\xe3\xe0\xf7\xb8\xe2\xe0")));   // "Пугачёва"
    const QByteArray quoted = ReadAll(Site("radio/07.icy"));
    // The title keeps an apostrophe, double quotes and a semicolon, and it ends the line.
    EXPECT_TRUE(quoted.contains("title=It's \"Live\"; Part 1\n"));
}

TEST_F(DemoContentTest, AdsForEveryHourWithLinksAndThreeKindsOfBanner)
{
    EXPECT_EQ(XPath("ovres/ads.xml", "count(//ad)"), "24");
    EXPECT_EQ(XPath("ovres/ads.xml", "count(//banner)"), "24");
    // The first ad's value attribute must keep its markup as text, with the link pointing into the
    // local site.
    const QByteArray first = XPath("ovres/ads.xml", "string((//ad)[1]/@value)");
    for (const char* markup : {"<b>", "<font color=", "<a href=\"http://127.0.0.1:8780/"})
        EXPECT_TRUE(first.contains(markup)) << markup;
    const QList<QByteArray> pics = Attributes(Site("ovres/ads.xml"), "banner", "pic");
    const char* kinds[] = {".png", ".jpg", ".gif"};
    // Banner kinds cycle by position: 0 is png, 1 jpg, 2 gif, and 3 png again.
    for (int h = 0; h < pics.size(); ++h)
        EXPECT_TRUE(pics[h].endsWith(kinds[h % 3])) << h;
}

TEST_F(DemoContentTest, SecondPlaylistPutsThreeNewTracksOnTop)
{
    EXPECT_EQ(XPath("ovres/playlist-base.xml", "count(//item)"), "16");
    EXPECT_EQ(XPath("ovres/playlist-more.xml", "count(//item)"), "19");
    EXPECT_EQ(ReadAll(Site("ovres/playlist.xml")), ReadAll(Site("ovres/playlist-base.xml")));
    const QList<QByteArray> base = Attributes(Site("ovres/playlist-base.xml"), "song", "src");
    const QList<QByteArray> more = Attributes(Site("ovres/playlist-more.xml"), "song", "src");
    // Dropping the first three entries leaves exactly the base list: the new tracks sit on top and
    // the rest keep their order.
    EXPECT_EQ(more.mid(3), base);
    EXPECT_FALSE(base.contains(more[0]) || base.contains(more[1]) || base.contains(more[2]));
    // The switch works on a copy, so that tests running at the same time see the shared one unchanged.
    QTemporaryDir copy;
    ASSERT_TRUE(DemoSite::WriteFile(copy.path(), "ovres/playlist-base.xml", ReadAll(Site("ovres/playlist-base.xml"))));
    ASSERT_TRUE(DemoSite::WriteFile(copy.path(), "ovres/playlist-more.xml", ReadAll(Site("ovres/playlist-more.xml"))));
    const QString tool = TestEnv::SourceDir() + "/scripts/demo-new-tracks.sh";
    // The tool switches the copy's playlist.xml to the longer list; --undo switches it back.
    ASSERT_EQ(RunTool("bash", {tool, copy.path()}).code, 0);
    EXPECT_EQ(ReadAll(copy.filePath("ovres/playlist.xml")), ReadAll(Site("ovres/playlist-more.xml")));
    ASSERT_EQ(RunTool("bash", {tool, "--undo", copy.path()}).code, 0);
    EXPECT_EQ(ReadAll(copy.filePath("ovres/playlist.xml")), ReadAll(Site("ovres/playlist-base.xml")));
}

TEST_F(DemoContentTest, UpdateAnnouncesTheNextBuildWithASignedSetup)
{
    const QByteArray cmake = ReadAll(TestEnv::SourceDir() + "/CMakeLists.txt");
    // Captures the first three parts of the project version and its fourth part; for x.y.z.n, the
    // upgrade must announce x.y.z.(n+1).
    const auto m = QRegularExpression("project\\(Orvanta VERSION (\\d+\\.\\d+\\.\\d+)\\.(\\d+)").match(QString::fromUtf8(cmake));
    ASSERT_TRUE(m.hasMatch());
    const QByteArray announced = XPath("ovres/upgrade.xml", "string(/upgrade/@version)");
    EXPECT_EQ(announced, (m.captured(1) + '.' + QString::number(m.captured(2).toInt() + 1)).toUtf8());
    EXPECT_GE(XPath("ovres/upgrade.xml", "count(//feature)").toInt(), 2);
    const QString url = QString::fromUtf8(XPath("ovres/upgrade.xml", "string(/upgrade/@url)"));
    ASSERT_TRUE(url.startsWith("http://127.0.0.1:8780/setup/"));
    // Cutting the site prefix finds the setup file in the site folder; its detached signature is
    // the same path with .p7s added.
    const QString setup = Site(url.mid(QString("http://127.0.0.1:8780/").size()));
    const QString ca = Root + "/site-keys/ca.pem";
    // Returns the exit code of openssl cms verifying the detached DER signature over `content`
    // against the demo authority; -purpose any keeps the code-signing usage from failing the
    // check.
    auto verify = [&](const QString& content) {
        return RunTool("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", setup + ".p7s", "-content", content,
                                   "-CAfile", ca, "-purpose", "any", "-out", "/dev/null"}).code;
    };
    EXPECT_EQ(verify(setup), 0);
    // One appended line changes the content, so the same signature must no longer verify.
    const QByteArray tampered = ReadAll(setup) + "\n# changed\n";
    QTemporaryDir tmp;
    ASSERT_TRUE(DemoSite::WriteFile(tmp.path(), "tampered.run", tampered));
    EXPECT_NE(verify(tmp.filePath("tampered.run")), 0);
    // The publisher's certificate is for code signing and names the demo publisher.
    const ToolResult cert = RunTool("openssl", {"x509", "-in", Root + "/site-keys/publisher.pem", "-noout", "-subject", "-ext", "extendedKeyUsage"});
    EXPECT_TRUE(cert.out.contains("CN = Orvanta Demo Publisher"));
    EXPECT_TRUE(cert.out.contains("Code Signing"));
}

TEST_F(DemoContentTest, ShippedListsAreTheDemoSiteLists)
{
    // The shipped copies must equal the lists the script just wrote.
    for (const char* name : {"playlist.xml", "radio.xml", "ads.xml"})
        EXPECT_EQ(ReadAll(TestEnv::SourceDir() + "/resources/shipped/" + name), ReadAll(Root + "/lists/" + name))
            << name << ": run scripts/make-demo-content.sh --lists-to resources/shipped";
}
