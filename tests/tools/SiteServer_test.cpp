// The demo site's HTTP side, checked with curl: files, HEAD, ranges, types, keep-alive,
// control calls and every HTTP fault.
#include "support/DemoSite.h"
#include "ToolRun.h"
#include "support/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Letters a to z, repeating (byte 27 is 'b'), so a range served from a wrong offset shows up as a
// mismatch.
QByteArray Pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

class SiteServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Each test gets its own folder and site: a small XML file, the 100000-byte pattern, an
        // index page, and a file whose folder and name are non-ASCII and contain a space.
        ASSERT_TRUE(DemoSite::WriteFile(Dir.path(), "ovres/playlist.xml", "<playlist><item/></playlist>\n"));
        ASSERT_TRUE(DemoSite::WriteFile(Dir.path(), "data/big.bin", Body));
        ASSERT_TRUE(DemoSite::WriteFile(Dir.path(), "pages/index.html", "<html>index</html>"));
        ASSERT_TRUE(DemoSite::WriteFile(Dir.path(), "Песни/трек 1.mp3", "ID3"));
        Site = std::make_unique<DemoSite>(Dir.path());
        ASSERT_TRUE(Site->IsRunning()) << Site->Error().toStdString();
    }
    // Headers of a curl -D - dump, lower-cased names.
    static QByteArray Header(const QByteArray& dump, const QByteArray& name)
    {
        // Lines split on '\n' keep their '\r', which trimmed() removes. Names compare lower-cased,
        // so callers pass lower case. The first match wins, and a missing header gives an empty
        // array.
        for (const QByteArray& line : dump.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    // Initialised before SetUp runs, so SetUp can write it into the site.
    const QByteArray Body = Pattern(100000);
    QTemporaryDir Dir;
    std::unique_ptr<DemoSite> Site;
};
}

TEST_F(SiteServerTest, HeadGivesLengthAndTypeButNoBody)
{
    const ToolResult r = Curl({"-I", Site->Url("/ovres/playlist.xml")});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith("HTTP/1.1 200 OK"));
    // 29 is the length of the XML written in SetUp: 10 + 7 + 11 bytes of tags plus the newline.
    EXPECT_EQ(Header(r.out, "content-length"), "29");
    EXPECT_EQ(Header(r.out, "content-type"), "text/xml; charset=utf-8");
    EXPECT_EQ(Header(r.out, "accept-ranges"), "bytes");
}

TEST_F(SiteServerTest, GetGivesTheFileAndTypesFollowTheExtension)
{
    const ToolResult whole = Curl({Site->Url("/data/big.bin")});
    ASSERT_EQ(whole.code, 0);
    EXPECT_EQ(whole.out, Body);
    // "/pages/" must answer with the HTML type, since the folder holds only index.html. The
    // percent-encoded UTF-8 path names the non-ASCII file, which is typed by its .mp3 extension.
    const struct { const char* path; const char* type; } cases[] = {
        {"/ovres/playlist.xml", "text/xml; charset=utf-8"},
        {"/data/big.bin", "application/octet-stream"},
        {"/pages/", "text/html; charset=utf-8"},
        {"/%D0%9F%D0%B5%D1%81%D0%BD%D0%B8/%D1%82%D1%80%D0%B5%D0%BA%201.mp3", "audio/mpeg"},
    };
    for (const auto& c : cases) {
        const ToolResult r = Curl({"-o", "/dev/null", "-w", "%{http_code} %{content_type}", Site->Url(c.path)});
        EXPECT_EQ(r.out, QByteArray("200 ") + c.type) << c.path;
    }
}

TEST_F(SiteServerTest, ByteRanges)
{
    // On 100000 bytes, "-7" means the last seven bytes, 99993–99999. An end past the body is
    // clamped to 99999, a start at 100000 cannot be satisfied (416), and two ranges get the whole
    // body with 200.
    const struct { const char* range; int status; qint64 first, last; } cases[] = {
        {"2-5", 206, 2, 5},
        {"99990-", 206, 99990, 99999},
        {"-7", 206, 99993, 99999},
        {"99000-200000", 206, 99000, 99999},
        {"100000-", 416, 0, -1},
        {"0-1,5-6", 200, 0, 99999},     // several ranges: the whole body
    };
    for (const auto& c : cases) {
        const ToolResult r = Curl({"-D", "-", "-r", c.range, Site->Url("/data/big.bin")});
        ASSERT_EQ(r.code, 0) << c.range;
        // -D - puts headers and body in one output; the first blank line splits them.
        const int end = r.out.indexOf("\r\n\r\n");
        const QByteArray head = r.out.left(end), body = r.out.mid(end + 4);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 " + QByteArray::number(c.status))) << c.range << head.constData();
        if (c.status == 416) {
            // A refused range reports the full size, with "*" in place of the range.
            EXPECT_EQ(Header(head, "content-range"), "bytes */100000");
            continue;
        }
        // For 200 the case spans 0–99999, so this line checks the whole body.
        EXPECT_EQ(body, Body.mid(c.first, c.last - c.first + 1)) << c.range;
        if (c.status == 206) {
            // For example, the "2-5" case expects "bytes 2-5/100000".
            EXPECT_EQ(Header(head, "content-range"),
                      QByteArray("bytes %1-%2/100000").replace("%1", QByteArray::number(c.first)).replace("%2", QByteArray::number(c.last)));
        }
    }
}

TEST_F(SiteServerTest, KeepsTheConnectionForTheNextRequest)
{
    // Two URLs go through one curl run; -v logs to stderr whether the second request reused the
    // first connection.
    const ToolResult r = Curl({"-v", "-o", "/dev/null", "-o", "/dev/null", Site->Url("/ovres/playlist.xml"), Site->Url("/data/big.bin")});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains("Re-using existing connection")) << r.err.constData();
}

TEST_F(SiteServerTest, MissingFilesAndPathsOutsideTheFolderAreRefused)
{
    // A sibling folder, named after the site's folder plus "-secret", can only be reached by
    // climbing out of the site folder.
    ASSERT_TRUE(DemoSite::WriteFile(Dir.path() + "-secret", "s.txt", "secret"));
    const QString outside = "/../" + QFileInfo(Dir.path()).fileName() + "-secret/s.txt";
    // --path-as-is keeps curl from collapsing ".."; the third path spells its dots as percent
    // escapes.
    for (const QString& path : {QString("/nothing.xml"), outside, QString("/%2e%2e/%2e%2e/etc/passwd")}) {
        const ToolResult r = Curl({"--path-as-is", "-w", "\n%{http_code}", Site->Url(path)});
        EXPECT_FALSE(r.out.contains("secret") || r.out.contains("root:")) << path.toStdString();
        // Either 404 or 403 passes; -w appends the status after a newline.
        EXPECT_TRUE(r.out.endsWith("\n404") || r.out.endsWith("\n403")) << path.toStdString() << r.out.constData();
    }
    // The sibling lies outside the QTemporaryDir, which removes only its own folder.
    QDir(Dir.path() + "-secret").removeRecursively();
}

TEST_F(SiteServerTest, StatusAndRedirectFaults)
{
    for (int status : {404, 500}) {
        const ToolResult r = Curl({"-o", "/dev/null", "-w", "%{http_code}", Site->FaultUrl("status=" + QString::number(status), "/ovres/playlist.xml")});
        EXPECT_EQ(r.out, QByteArray::number(status));
    }
    // Three redirects lead back to the file; -L follows them, and -w appends their count after the
    // body.
    const ToolResult chain = Curl({"-L", "-w", "\n%{num_redirects}", Site->FaultUrl("redirect=3", "/ovres/playlist.xml")});
    EXPECT_EQ(chain.out, "<playlist><item/></playlist>\n\n3");
    // The fault's value is percent-encoded in the URL and comes back decoded as the Location
    // header; without -L, curl does not follow it.
    const ToolResult away = Curl({"-D", "-", "-o", "/dev/null", Site->FaultUrl("location=file%3A%2F%2F%2Fetc%2Fpasswd", "/x")});
    EXPECT_EQ(Header(away.out, "location"), "file:///etc/passwd");
    // The fault replaces the type that the .bin extension would give.
    const ToolResult typed = Curl({"-o", "/dev/null", "-w", "%{content_type}", Site->FaultUrl("type=text%2Fhtml", "/data/big.bin")});
    EXPECT_EQ(typed.out, "text/html");
}

TEST_F(SiteServerTest, BodyFaults)
{
    // No length: the whole body, then the connection closes.
    const ToolResult noLength = Curl({"-D", "-", Site->FaultUrl("nolength", "/data/big.bin")});
    EXPECT_EQ(noLength.code, 0);
    EXPECT_TRUE(Header(noLength.out, "content-length").isEmpty());
    // endsWith, because the headers come first in the same output.
    EXPECT_TRUE(noLength.out.endsWith(Body));
    // Drop: the announced length is not reached; curl reports a partial file (18).
    const ToolResult dropped = Curl({Site->FaultUrl("drop=1000", "/data/big.bin")});
    EXPECT_EQ(dropped.code, 18);
    EXPECT_EQ(dropped.out, Body.left(1000));
    // Stall and hang: nothing more comes; curl's time limit ends it (28).
    const ToolResult stalled = Curl({"--max-time", "1", Site->FaultUrl("stall=10", "/data/big.bin")});
    EXPECT_EQ(stalled.code, 28);
    EXPECT_EQ(stalled.out, Body.left(10));
    const ToolResult hung = Curl({"--max-time", "1", "-w", "%{http_code}", Site->FaultUrl("hang", "/data/big.bin")});
    EXPECT_EQ(hung.code, 28);
    // "000" means no status line arrived before the time limit.
    EXPECT_EQ(hung.out, "000");
    // Endless: bytes keep coming until the client stops.
    const ToolResult endless = Curl({"--max-time", "1", "-o", "/dev/null", "-w", "%{size_download}", Site->FaultUrl("endless", "/any.mp3")});
    EXPECT_EQ(endless.code, 28);
    // More than a million bytes arrived within the one-second limit.
    EXPECT_GT(endless.out.toLongLong(), 1000000);
}

TEST_F(SiteServerTest, AnswersThatLookFineButAreNot)
{
    const QByteArray doc = "<playlist><item/></playlist>\n";
    // Empty and HTML: status 200 all the same.
    const ToolResult empty = Curl({"-D", "-", Site->FaultUrl("empty", "/ovres/playlist.xml")});
    EXPECT_TRUE(empty.out.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(Header(empty.out, "content-length"), "0");
    // The headers end with the blank line, and nothing follows it.
    EXPECT_TRUE(empty.out.endsWith("\r\n\r\n"));
    const ToolResult html = Curl({"-D", "-", Site->FaultUrl("html", "/ovres/playlist.xml")});
    EXPECT_TRUE(html.out.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(Header(html.out, "content-type"), "text/html; charset=utf-8");
    EXPECT_TRUE(html.out.contains("<!DOCTYPE html>"));
    // Wrong lengths: the whole body is sent either way, then the connection closes.
    const ToolResult longer = Curl({"--raw", "-D", "-", Site->FaultUrl("lenplus=7", "/ovres/playlist.xml")});
    EXPECT_EQ(longer.code, 18);  // curl: the body ended before its announced length
    // 36 bytes are announced for the 29 bytes sent.
    EXPECT_EQ(Header(longer.out, "content-length"), QByteArray::number(doc.size() + 7));
    EXPECT_TRUE(longer.out.endsWith(doc));
    const ToolResult shorter = Curl({"-D", "-", Site->FaultUrl("lenminus=7", "/ovres/playlist.xml")});
    // 22 bytes are announced, and curl stops there, so the output ends with the document's first
    // 22 bytes.
    EXPECT_EQ(Header(shorter.out, "content-length"), QByteArray::number(doc.size() - 7));
    EXPECT_TRUE(shorter.out.endsWith(doc.left(doc.size() - 7)));
    // -I shows both headers as sent, 29 and 30, each as a whole line.
    const ToolResult two = Curl({"-I", Site->FaultUrl("twolen", "/ovres/playlist.xml")});
    EXPECT_TRUE(two.out.contains("Content-Length: " + QByteArray::number(doc.size()) + "\r\n"));
    EXPECT_TRUE(two.out.contains("Content-Length: " + QByteArray::number(doc.size() + 1) + "\r\n"));
    // Gzip: sent compressed although nobody asked; curl --compressed undoes it.
    const ToolResult raw = Curl({"-D", "-", Site->FaultUrl("gzip", "/data/big.bin")});
    EXPECT_EQ(Header(raw.out, "content-encoding"), "gzip");
    // The repeating pattern compresses to under a quarter of its size, headers included.
    EXPECT_LT(raw.out.size(), Body.size() / 4);
    const ToolResult unpacked = Curl({"--compressed", Site->FaultUrl("gzip", "/data/big.bin")});
    EXPECT_EQ(unpacked.out, Body);
}

TEST_F(SiteServerTest, DripAndDelaySlowTheAnswer)
{
    // The total time is appended after the body and read from the last line.
    const ToolResult drip = Curl({"-w", "\n%{time_total}", Site->FaultUrl("drip=40,chunk=5", "/ovres/playlist.xml")});
    ASSERT_EQ(drip.code, 0);
    EXPECT_TRUE(drip.out.startsWith("<playlist><item/></playlist>\n"));
    EXPECT_GE(drip.out.mid(drip.out.lastIndexOf('\n') + 1).toDouble(), 0.19);  // 6 pieces, 40 ms apart: five gaps, timer granularity aside
    const ToolResult delayed = Curl({"-o", "/dev/null", "-w", "%{time_starttransfer}", Site->FaultUrl("delay=300", "/ovres/playlist.xml")});
    // The first byte came at least 0.29 s after the request started, for a 300 ms delay.
    EXPECT_GE(delayed.out.toDouble(), 0.29);
}

TEST_F(SiteServerTest, ControlFaultsApplyToThePathAndCountDown)
{
    // SetFault applies to the plain URL of the path; count=2 makes the fault run out after two
    // answers.
    ASSERT_TRUE(Site->SetFault("/ovres/playlist.xml", "status=500,count=2"));
    QList<QByteArray> codes;
    for (int i = 0; i < 3; ++i)
        codes << Curl({"-o", "/dev/null", "-w", "%{http_code}", Site->Url("/ovres/playlist.xml")}).out;
    EXPECT_EQ(codes, (QList<QByteArray>{"500", "500", "200"}));
    ASSERT_TRUE(Site->SetFault("/data/big.bin", "drop=10"));
    EXPECT_EQ(Curl({Site->Url("/data/big.bin")}).code, 18);
    // Clearing the faults restores the normal answer.
    ASSERT_TRUE(Site->ClearFaults());
    EXPECT_EQ(Curl({Site->Url("/data/big.bin")}).out, Body);
}

TEST_F(SiteServerTest, DownCutsTransfersAndRequestsUntilUpAgain)
{
    // A slow transfer is running when the site goes down.
    QProcess slow;
    // 1000-byte pieces 50 ms apart would take about 5 s for 100000 bytes; curl runs as a child so
    // the test can act while the transfer is under way.
    slow.start(QStringLiteral("curl"), {"-s", "-o", "/dev/null", Site->FaultUrl("drip=50,chunk=1000", "/data/big.bin")});
    ASSERT_TRUE(slow.waitForStarted());
    // Waits until the site has logged the request, so going down cuts a transfer that is already
    // running.
    ASSERT_TRUE(TestEnv::WaitFor([&] { return Site->RequestLog().size() == 1; }, 5000));
    ASSERT_TRUE(Site->SetDown(true));
    // Within 3 s, well before the 5 s the drip would need to finish.
    ASSERT_TRUE(slow.waitForFinished(3000)) << "the transfer was not cut";
    EXPECT_NE(slow.exitCode(), 0);
    EXPECT_NE(Curl({Site->Url("/ovres/playlist.xml")}).code, 0);
    ASSERT_TRUE(Site->SetDown(false));
    EXPECT_EQ(Curl({Site->Url("/data/big.bin")}).out, Body);
}

TEST_F(SiteServerTest, LogListsEveryRequestWithItsRange)
{
    // The log keeps request order, method and path, and the Range header when one was sent.
    Curl({"-I", Site->Url("/ovres/playlist.xml")});
    Curl({"-r", "5-", "-o", "/dev/null", Site->Url("/data/big.bin")});
    const QStringList log = Site->RequestLog();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], "HEAD /ovres/playlist.xml");
    EXPECT_EQ(log[1], "GET /data/big.bin range=bytes=5-");
}

TEST(DemoSiteProcess, EndsWithItsOwner)
{
    QTemporaryDir dir;
    quint16 port = 0;
    {
        // The site lives only in this scope; the first member of Get's result is the status.
        DemoSite site(dir.path());
        ASSERT_TRUE(site.IsRunning());
        port = site.Port();
        EXPECT_EQ(site.Get("/nothing").first, 404);
    }
    const ToolResult r = Curl({"--max-time", "2", QString("http://127.0.0.1:%1/").arg(port)});
    EXPECT_EQ(r.code, 7);   // could not connect: the server is gone
}
