// The address check of the feedback window and its character sets.
#include "content/MailAddress.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase
{
    const char* address;
    bool valid;
};

TEST(MailAddress, IsValidEmailTable)
{
    const AddressCase cases[] = {
        // The five examples: one-letter local part and the given domains.
        {"a@bb.cc", true},
        {"a@b.cc", false},     // domain of 4 characters
        {"a@bbb.c", false},    // one character after the first full stop
        {"a@.bbbb", true},
        {"a@b.c.d", true},
        // Missing or empty halves.
        {"", false},
        {"abc", false},
        {"@bb.cc", false},
        {"a@", false},
        {"a@bbbbb", false},    // no full stop
        {"a@bbbb.", false},
        {"a@bb.c.", true},     // the first full stop decides, not the last
        // Characters.
        {"a@bb@cc.dd", false},  // a second at sign
        {"first.last-1_x@mail-server.example.org", true},
        {" a@bb.cc", false},    // blanks are not trimmed
        {"a@bb.cc ", false},
        {"a b@bb.cc", false},
        {"a,b@bb.cc", false},
        {"а@bb.cc", false},     // Cyrillic а
        {"a@почта.рф", false},
        {"a+b@bb.cc", false},
        {"<a@bb.cc>", false},
        {"a@bb.cc\r\nBcc: x@y.zz", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(c.address)), c.valid) << c.address;
}

TEST(MailAddress, CharacterSets)
{
    const QString allowed = QStringLiteral(
        "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_");
    for (QChar c : allowed) {
        EXPECT_TRUE(IsAddressChar(c)) << int(c.unicode());
        EXPECT_TRUE(IsAddressHalfChar(c)) << int(c.unicode());
    }
    EXPECT_TRUE(IsAddressChar(u'@'));
    EXPECT_FALSE(IsAddressHalfChar(u'@'));
    int others = 0;
    for (char16_t u = 0; u < 0x500; ++u) {
        const QChar c(u);
        if (allowed.contains(c) || c == u'@')
            continue;
        EXPECT_FALSE(IsAddressChar(c)) << int(u);
        ++others;
    }
    EXPECT_GT(others, 1000);
}

} // namespace
