#pragma once
// Addresses that come from downloaded data are opened only when they are web pages.
#include <QString>
#include <QUrl>

// True for an absolute http or https URL with a host.
inline bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}
