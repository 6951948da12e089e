#pragma once
// The one way the program opens a page in the listener's browser. Addresses come from
// downloaded lists, ads and settings: only web pages (see IsWebAddress) are handed on.
#include <QString>
#include <QUrl>
#include <functional>

// Where pages go: the desktop's browser; tests put a recorder here.
extern std::function<void(const QUrl&)> OpenInBrowser;

// Opens `address` when it is an http or https address with a host and ignores anything else.
// True when it was handed to the browser.
bool OpenWebPage(const QString& address);
