// Text rules of the player: time text, stream titles, metadata decoding, error texts.
#include "audio/TBassSimple.h"

#include <gtest/gtest.h>

// Seconds round half to even, so 0.5 gives 00:00 and 1.5 gives 00:02. A value that rounds up to
// 3600, such as 3599.5, switches to the hour form. Negative input shows 00:00.
TEST(PlayerText, TimeTextRoundsHalfToEvenAndAddsHours)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{59.5, "01:00"}, {0.5, "00:00"}, {1.5, "00:02"}, {3599, "59:59"}, {3600, "1:00:00"},
                 {36000, "10:00:00"}, {3599.5, "1:00:00"}, {-3, "00:00"}, {61.49, "01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(TimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// The title runs up to the closing "';", so quotes and semicolons inside it stay. A bare value
// ends at the first ';'. With no terminator, the rest of the text is taken.
TEST(PlayerText, StreamTitleIsTheValueOfItsKeyWherEverItStands)
{
    const struct {
        const char* meta;
        bool found;
        const char* title;
    } cases[] = {
        {"StreamTitle='Artist - Song';StreamUrl='';", true, "Artist - Song"},
        {"StreamTitle='Rock 'n' Roll; Live';StreamUrl='http://x';", true, "Rock 'n' Roll; Live"},
        {"StreamUrl='http://x';StreamTitle='Late Key';", true, "Late Key"},
        {"StreamTitle='No terminator'", true, "No terminator"},
        {"StreamTitle='Open ended", true, "Open ended"},
        {"StreamTitle='';", true, ""},
        {"StreamUrl='only';", false, ""},
        {"", false, ""},
        {"StreamTitle=Bare;Next='x';", true, "Bare"},
    };
    for (const auto& c : cases) {
        // Starting found at the opposite of the expected value makes the test fail unless
        // ParseStreamTitle writes it in every case.
        bool found = !c.found;
        EXPECT_EQ(ParseStreamTitle(QString::fromUtf8(c.meta), &found), QString::fromUtf8(c.title)) << c.meta;
        EXPECT_EQ(found, c.found) << c.meta;
    }
}

// Valid UTF-8 is decoded as UTF-8. Bytes that are not valid UTF-8 fall back to Windows-1251.
TEST(PlayerText, MetadataIsUtf8OrElseWindows1251)
{
    const QByteArray utf8 = QStringLiteral("Кино - Группа крови").toUtf8();
    EXPECT_EQ(DecodeMetaText(utf8, true), QStringLiteral("Кино - Группа крови"));
    // "Кино" in Windows-1251 is not valid UTF-8: decoded as 1251, not as replacement characters.
    const QByteArray cp1251("\xCA\xE8\xED\xEE \xB8\xA8 \xB9", 9);
    EXPECT_EQ(DecodeMetaText(cp1251, true), QStringLiteral("Кино ёЁ №"));
    // The second argument does not change the result for bytes that are not valid UTF-8, nor for
    // plain ASCII.
    EXPECT_EQ(DecodeMetaText(cp1251, false), QStringLiteral("Кино ёЁ №"));
    EXPECT_EQ(DecodeMetaText("plain", false), QStringLiteral("plain"));
}

// The text is the code's name followed by the number in parentheses. An unnamed code such as 10
// leaves the name empty but keeps the leading space.
TEST(PlayerText, ErrorTextNamesTheCode)
{
    EXPECT_EQ(BassErrorText(2), QStringLiteral("BASS_ERROR_FILEOPEN (2)"));
    EXPECT_EQ(BassErrorText(-1), QStringLiteral("BASS_ERROR_UNKNOWN (-1)"));
    EXPECT_EQ(BassErrorText(0), QStringLiteral("BASS_OK (0)"));
    EXPECT_EQ(BassErrorText(10), QStringLiteral(" (10)"));
    EXPECT_EQ(BassErrorText(45), QStringLiteral("BASS_ERROR_ENDED (45)"));
}
