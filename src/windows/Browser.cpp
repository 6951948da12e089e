/*
 * Hands an address to the replaceable OpenInBrowser hook only when IsWebAddress accepts it and the
 * hook is set.
 */
#include "Browser.h"

#include "content/WebAddress.h"

#include <QDesktopServices>

std::function<void(const QUrl&)> OpenInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };

bool OpenWebPage(const QString& address)
{
    if (!IsWebAddress(address) || !OpenInBrowser)
        return false;
    OpenInBrowser(QUrl(address.trimmed(), QUrl::StrictMode));
    return true;
}
