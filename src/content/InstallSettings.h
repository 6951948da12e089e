#pragma once
// The installation's settings from options.ini, read once at start-up and handed to the code
// that needs them. Nothing else reads options.ini behind its owner's back.
#include <QString>
#include <array>

class TIniFile;

struct InstallSettings {
    QString SiteUrl;   // the label's site, no trailing slash; "" when not configured
    QString SiteText;  // the site's address as shown
    std::array<QString, 8> Pages;  // section buttons 1..8; Pages[7] is also the banner's start page
    QString TimeServer;            // "host" or "host:port"
    QString MailHost;
    int MailPort = 25;
    QString MailUser;
    QString MailHelo;
    QString MailSupport;
    bool AllowPlainAuth = false;
    QString AboutOutsidePage;
    QString SetupPublisher;        // empty: no update is ever started
    QString SetupTrustedCA;        // empty: the system's trust store
    bool NotifyEnabled = true;     // [Notify] Enabled: desktop notifications of a new song

    static InstallSettings Read(const TIniFile& ini);
    // Host and port of TimeServer; port 123 when absent or not a valid port.
    QString TimeHost() const;
    quint16 TimePort() const;
};
