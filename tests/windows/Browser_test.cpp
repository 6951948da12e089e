// Which addresses reach the browser: lists, ads and settings are outside input.
#include "windows/Browser.h"

#include <QList>
#include <gtest/gtest.h>

// Swaps the global OpenInBrowser hook for a lambda that collects every URL it receives, then runs
// OpenWebPage over a table of addresses. http and https addresses must return true and reach the
// hook once, with scheme and host lowercased and outer spaces trimmed. Other schemes, bare paths,
// empty or hostless addresses, and addresses holding a space must return false and never reach the
// hook.
TEST(Browser, OnlyWebPagesAreOpened)
{
    QList<QUrl> opened;
    const auto desktop = OpenInBrowser;
    OpenInBrowser = [&opened](const QUrl& url) { opened << url; };
    const std::pair<const char*, const char*> cases[] = {
        // address, what the browser gets (nullptr: nothing)
        {"http://label.example/track/1", "http://label.example/track/1"},
        {"https://label.example/track?id=1&x=2", "https://label.example/track?id=1&x=2"},
        {"HTTPS://Label.Example/", "https://label.example/"},
        {"  http://label.example/  ", "http://label.example/"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"/home/user/evil.sh", nullptr},
        {"C:\\Windows\\calc.exe", nullptr},
        {"orvanta-custom://do", nullptr},
        {"ftp://label.example/x", nullptr},
        {"http://", nullptr},
        {"", nullptr},
        {"http:relative", nullptr},
        {"http://label.example/a b", nullptr},
    };
    for (auto [address, want] : cases) {
        opened.clear();
        // The return value and the hook must agree: true exactly when one URL was handed on.
        EXPECT_EQ(OpenWebPage(QString::fromUtf8(address)), want != nullptr) << address;
        if (want)
            EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromUtf8(want))}) << address;
        else
            EXPECT_TRUE(opened.isEmpty()) << address;
    }
    OpenInBrowser = desktop;
}
