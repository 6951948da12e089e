#pragma once
// What the feedback mail needs to reach the label's mail server. Values come from the
// installation's [Mail] settings; the password is not among them (it lives in the system's
// secret store and is handed to the sender separately).
#include "content/InstallSettings.h"

#include <QString>

struct MailSettings
{
    QString Host;                 // SMTP server host name or address
    int Port = 25;
    QString User;                 // account for AUTH LOGIN
    QString Helo;                 // name given in EHLO/HELO
    QString Support;              // the label's support address: sender and only recipient
    bool AllowPlainAuth = false;  // may the password go over a connection without TLS
    QString CaFile;               // trusted CA certificates (PEM); empty: the system's store
    int TimeoutMs = 60000;        // the whole exchange, connect to QUIT

    // The [Mail] settings of the installation; the system's trust store, the default timeout.
    static MailSettings From(const InstallSettings& install)
    {
        MailSettings s;
        s.Host = install.MailHost;
        s.Port = install.MailPort;
        s.User = install.MailUser;
        s.Helo = install.MailHelo;
        s.Support = install.MailSupport;
        s.AllowPlainAuth = install.AllowPlainAuth;
        return s;
    }
};
