/*
 * Tests how TPlayList and TRadioPlayList read their XML documents. Entries are found at any depth
 * below the root and become parallel string columns with one value per row, and names match
 * regardless of case. Empty, malformed, DTD-bearing or too deeply nested input throws AppError and
 * leaves the previously loaded columns in place. Reading a document with an earlier list as its
 * previous version must give the same columns, reusing the earlier strings where values match.
 */
#include "content/TPlayList.h"
#include "content/TRadioPlayList.h"
#include "platform/AppError.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Writes the bytes to a file in dir and returns its path, for the constructors that read from
// disk.
QString Write(QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("list.xml"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Returns the AppError message from loading the bytes into a fresh list, or an empty string if
// loading succeeds.
QString LoadError(const QByteArray& bytes)
{
    TPlayList list;
    try {
        list.LoadXmlData(bytes);
    } catch (const AppError& e) {
        return e.Message();
    }
    return QString();
}

// Builds one item whose song, info and itunes values all derive from track; extra goes in before
// the closing tag, so one item can nest another.
QByteArray Item(const QByteArray& track, const QByteArray& extra = "")
{
    return "<item><song src=\"http://h/" + track + ".mp3\" track=\"" + track + "\" duration=\"1:00\"/>"
        "<info artist=\"A-" + track + "\" album=\"L-" + track + "\"/><itunes link=\"http://i/" + track + "\"/>"
        + extra + "</item>";
}
}

TEST(PlayListRead, ColumnsFollowDocumentOrderAndNestedItems)
{
    TPlayList list;
    // The third item sits inside the second, and the second inside a group, yet the rows come out
    // as one, two, three in document order.
    list.LoadXmlData("<?xml version=\"1.0\"?><root>" + Item("one") + "<group>" + Item("two", Item("three"))
                     + "</group></root>");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Column(TPlayList::ttTrack), (QStringList { "one", "two", "three" }));
    EXPECT_EQ(list.Column(TPlayList::ttSrc)[2], "http://h/three.mp3");
    EXPECT_EQ(list.Column(TPlayList::ttArtist)[1], "A-two");
    EXPECT_EQ(list.Column(TPlayList::ttAlbum)[0], "L-one");
    EXPECT_EQ(list.Column(TPlayList::ttLink)[1], "http://i/two");
    EXPECT_EQ(list.Column(TPlayList::ttDuration)[0], "1:00");
}

TEST(PlayListRead, NamesIgnoreCaseFirstChildWinsMissingPartsAreEmpty)
{
    TPlayList list;
    // The first ITEM has two song elements, and only the first supplies src and track; &amp;
    // decodes to & and &#1025; to Ё.
    list.LoadXmlData(R"(<Root>
        <ITEM><SONG SRC="a" Track=" spaced &amp; &#1025;лка "/><song src="second" track="x"/><Info ARTIST="Б"/></ITEM>
        <item><info artist="only info"/></item>
        <item><song src="s"/><info/><itunes/><itunes link="late"/></item>
      </Root>)");
    ASSERT_EQ(list.Count(), 3);
    for (int c = 0; c < TPlayList::ColumnCount; ++c)
        EXPECT_EQ(list.Column(TPlayList::TTitle(c)).size(), 3) << c;
    EXPECT_EQ(list.Column(TPlayList::ttSrc)[0], "a");
    EXPECT_EQ(list.Column(TPlayList::ttTrack)[0], QString::fromUtf8(" spaced & Ёлка "));  // no trimming
    EXPECT_EQ(list.Column(TPlayList::ttDuration)[0], "");
    EXPECT_EQ(list.Column(TPlayList::ttArtist)[0], QString::fromUtf8("Б"));
    EXPECT_EQ(list.Column(TPlayList::ttAlbum)[0], "");
    EXPECT_EQ(list.Column(TPlayList::ttSrc)[1], "");
    EXPECT_EQ(list.Column(TPlayList::ttArtist)[1], "only info");
    EXPECT_EQ(list.Column(TPlayList::ttLink)[2], "");
}

TEST(PlayListRead, RootWithoutEntriesEmptiesTheList)
{
    TPlayList list;
    list.LoadXmlData("<root>" + Item("one") + "</root>");
    // The second load replaces the first; its only element is the root, so the list ends up empty.
    list.LoadXmlData("<item/>");  // the root is never an entry
    EXPECT_EQ(list.Count(), 0);
}

TEST(PlayListRead, BadDocumentsFailAndLeaveTheColumnsAlone)
{
    struct Case {
        const char* name;
        QByteArray data;
        const char* messagePart;
    };
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // The entities nest: a is 10 characters, b (six a) is 60, c (six b) is 360 and d (seven c) is
    // 2520; the reader must reject the DTD rather than expand it.
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;\">]><r><item><song track=\"&d;\"/></item></r>";
    // The error message only has to contain messagePart, and the three empty-looking inputs share
    // one message.
    const Case cases[] = {
        { "empty", "", "Пустой XML! Работа прервана!" },
        { "only a declaration", "<?xml version=\"1.0\"?>\n", "Пустой XML! Работа прервана!" },
        { "only a comment", "<!-- nothing -->", "Пустой XML! Работа прервана!" },
        { "entity bomb", bomb, "DTD" },
        { "external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><item><song track=\"&x;\"/></item></r>", "DTD" },
        { "undeclared entity", "<r><item><song track=\"&x;\"/></item></r>", "XML" },
        { "cut mid-tag", "<r><item><song src=\"a\" tra", "XML" },
        { "binary", QByteArray("\x00\x01\x02\xff\xfe garbage", 14), "XML" },
        { "cp1251 labelled utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><item><song track=\"\xc0\xe1\xe2\"/></item></r>", "XML" },
        { "deep nesting", deep, "вложенность" },
    };
    for (const Case& c : cases) {
        TPlayList list;
        // Loaded first, so that a failing second load can be shown to leave the kept row
        // untouched.
        list.LoadXmlData("<r>" + Item("kept") + "</r>");
        const QString message = [&] {
            try {
                list.LoadXmlData(c.data);
            } catch (const AppError& e) {
                return e.Message();
            }
            return QString();
        }();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << c.name << ": " << message.toStdString();
        EXPECT_EQ(list.Column(TPlayList::ttTrack), QStringList { "kept" }) << c.name;
    }
}

TEST(PlayListRead, HundredThousandItemsAreAccepted)
{
    QByteArray doc = "<playlist>";
    doc.reserve(12 << 20);
    for (int i = 0; i < 100000; ++i)
        doc += Item(QByteArray::number(i));
    doc += "</playlist>";
    TPlayList list;
    list.LoadXmlData(doc);
    ASSERT_EQ(list.Count(), 100000);
    EXPECT_EQ(list.Column(TPlayList::ttTrack).last(), "99999");
}

TEST(PlayListRead, MissingFileNamesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("playlist.xml"));
    try {
        // This constructor reads the file immediately, so a missing file throws, and the message
        // must include the path.
        TPlayList list(path);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
}

TEST(RadioListRead, StationsAreTrackElementsAtAnyDepth)
{
    QTemporaryDir dir;
    // Stations are track elements at any depth, including one nested in another track and matched
    // regardless of case; attributes that are absent read as empty strings.
    const QString path = Write(dir, R"(<radio><track url="http://s/0" title="Ноль" genre="Rock" hour="0"/>
        <day><TRACK URL="http://s/1" Title="One" hour="1"><track url="http://s/2" title="Two" genre="Jazz"/></TRACK></day></radio>)");
    TRadioPlayList radio(path);
    ASSERT_EQ(radio.Count(), 3);
    EXPECT_EQ(radio.Column(TRadioPlayList::ttURL), (QStringList { "http://s/0", "http://s/1", "http://s/2" }));
    EXPECT_EQ(radio.Column(TRadioPlayList::ttTitle)[0], QString::fromUtf8("Ноль"));
    EXPECT_EQ(radio.Column(TRadioPlayList::ttGenre)[1], "");
    EXPECT_EQ(radio.Column(TRadioPlayList::ttHour)[2], "");
    // Empty input to the playlist reader gives the same empty-document message.
    EXPECT_EQ(LoadError(""), QString::fromUtf8("Пустой XML! Работа прервана!"));
}

// Reading a document as a newer version of a list gives what reading it alone gives, whatever
// the two have in common; what they have in common is shared, not copied.
TEST(PlayListRead, NewerVersionReadsTheSameAndSharesUnchangedValues)
{
    const auto doc = [](const QList<QByteArray>& tracks) {
        QByteArray d = "<playlist>";
        for (const QByteArray& t : tracks)
            d += Item(t);
        return d + "</playlist>";
    };
    // The base mixes ASCII, Cyrillic and a four-byte UTF-8 character, so value reuse is tested
    // beyond single-byte text.
    const QList<QByteArray> base = { "one", "two", "Ёлка", "a\xf0\x9f\x98\x80", "five", "six", "seven" };
    struct Case {
        const char* name;
        QList<QByteArray> fresh;
    };
    const Case cases[] = {
        { "the same", base },
        { "new at the top", QList<QByteArray> { "new1", "new2" } + base },
        { "one removed", { "one", "two", "a\xf0\x9f\x98\x80", "five", "six", "seven" } },
        { "changed values", { "one", "twO", "Ёлки", "a\xf0\x9f\x98\x80" "b", "a\xf0\x9f\x98\x81", "fiv", "six!" } },
        { "prefixes and non-ASCII", { "on", "one!", "\xd0\x81\xd0\xbb", "a", "", "seven", "seve\xcc\x81n" } },
        { "nothing in common", { "x", "y" } },
        { "empty", {} },
    };
    QTemporaryDir dir;
    TPlayList previous;
    previous.LoadXmlData(doc(base));
    for (const Case& c : cases) {
        const QString path = Write(dir, doc(c.fresh));
        const TPlayList alone(path);
        // Reads the same file with previous as the earlier version; each of its columns must equal
        // what alone read.
        const TPlayList newer(path, previous);
        ASSERT_EQ(newer.Count(), int(c.fresh.size())) << c.name;
        for (int col = 0; col < TPlayList::ColumnCount; ++col)
            EXPECT_EQ(newer.Column(TPlayList::TTitle(col)), alone.Column(TPlayList::TTitle(col))) << c.name << " " << col;
    }
    // Two new tracks on top: every value of the old tracks is the old string itself.
    const QString path = Write(dir, doc(cases[1].fresh));
    const TPlayList newer(path, previous);
    for (int col = 0; col < TPlayList::ColumnCount; ++col)
        for (int row = 0; row < previous.Count(); ++row)
            EXPECT_TRUE(newer.Column(TPlayList::TTitle(col))[row + 2].isSharedWith(previous.Column(TPlayList::TTitle(col))[row]))
                << col << " " << row;
}
