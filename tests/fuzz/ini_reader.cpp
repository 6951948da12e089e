// The INI reader: any text is kept line by line, reading keys of it never fails, and a written
// key reads back.
#include "Fuzz.h"

#include "content/TIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    TIniFile ini(QStringLiteral("/nonexistent/options.ini"));
    ini.SetText(text);
    ini.ReadString(QStringLiteral("Site"), QStringLiteral("Url"), QString());
    ini.ReadInteger(QStringLiteral("Update"), QStringLiteral("Interval"), 1, 0, 1000);
    ini.ReadBool(QStringLiteral("Mail"), QStringLiteral("AllowPlainAuth"), false);
    const QString before = ini.Text();
    ini.WriteString(QStringLiteral("Update"), QStringLiteral("Last"), QStringLiteral("x"));
    FUZZ_CHECK(ini.ReadString(QStringLiteral("Update"), QStringLiteral("Last"), QString()) == QStringLiteral("x"));
    // Writing one key replaces its line, or adds it (and its section): every other line stays.
    const qsizetype lines = before.count(QLatin1Char('\n')), after = ini.Text().count(QLatin1Char('\n'));
    FUZZ_CHECK(after >= lines && after <= lines + 2);
    return 0;
}
