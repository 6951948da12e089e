/*
 * Fills InstallSettings from the ini sections Site, Time, Mail, About, Setup and Notify. An absent
 * entry gets an empty string or the default shown, such as port 25 or notifications on. TimeHost
 * and TimePort split TimeServer by one shared rule: a port is taken only when the entry holds
 * exactly one colon.
 */
#include "InstallSettings.h"

#include "TIniFile.h"

InstallSettings InstallSettings::Read(const TIniFile& ini)
{
    InstallSettings s;
    s.SiteUrl = ini.ReadString(QStringLiteral("Site"), QStringLiteral("Url"), QString());
    while (s.SiteUrl.endsWith(QLatin1Char('/')))
        s.SiteUrl.chop(1);
    s.SiteText = ini.ReadString(QStringLiteral("Site"), QStringLiteral("Text"), QString());
    // Keys Page1..Page8 fill Pages[0]..Pages[7].
    for (int i = 0; i < 8; ++i)
        s.Pages[i] = ini.ReadString(QStringLiteral("Site"), QStringLiteral("Page%1").arg(i + 1), QString());
    s.TimeServer = ini.ReadString(QStringLiteral("Time"), QStringLiteral("Server"), QString());
    s.MailHost = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("Host"), QString());
    s.MailPort = ini.ReadInteger(QStringLiteral("Mail"), QStringLiteral("Port"), 25, 1, 65535);
    s.MailUser = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("User"), QString());
    s.MailHelo = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("Helo"), QString());
    s.MailSupport = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("Support"), QString());
    s.AllowPlainAuth = ini.ReadBool(QStringLiteral("Mail"), QStringLiteral("AllowPlainAuth"), false);
    s.AboutOutsidePage = ini.ReadString(QStringLiteral("About"), QStringLiteral("OutsidePage"), QString());
    s.SetupPublisher = ini.ReadString(QStringLiteral("Setup"), QStringLiteral("Publisher"), QString());
    s.SetupTrustedCA = ini.ReadString(QStringLiteral("Setup"), QStringLiteral("TrustedCA"), QString());
    s.NotifyEnabled = ini.ReadBool(QStringLiteral("Notify"), QStringLiteral("Enabled"), true);
    return s;
}

QString InstallSettings::TimeHost() const
{
    const int colon = TimeServer.lastIndexOf(QLatin1Char(':'));
    // A bare IPv6 address has several colons and no port.
    if (colon < 0 || TimeServer.count(QLatin1Char(':')) > 1)
        return TimeServer.trimmed();
    return TimeServer.left(colon).trimmed();
}

quint16 InstallSettings::TimePort() const
{
    const int colon = TimeServer.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || TimeServer.count(QLatin1Char(':')) > 1)
        return 123;
    bool ok = false;
    const int port = TimeServer.mid(colon + 1).trimmed().toInt(&ok);
    // A non-number, 0 or 70000 after the colon falls back to 123.
    return ok && port > 0 && port < 65536 ? quint16(port) : quint16(123);
}
