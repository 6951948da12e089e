#pragma once
// Addresses that come from downloaded data are opened only when they are web pages.
#include <QString>
#include <QUrl>

// True for an absolute http or https URL with a host, as it stands in a list or a setting:
// surrounding blanks are ignored and anything that is not a well-formed URL is not a web address.
inline bool IsWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}
