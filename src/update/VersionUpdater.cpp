/*
 * Reads the XML that announces an update and decides whether it is newer than the running program.
 * ReadUpgradeDescriptor takes the root element's version and url and every feature element, and
 * IsNewerVersion compares only the last dotted number of two versions. TakeUpgradeOffer combines
 * both for a downloaded file and deletes that file however it returns; CheckUpgradeOnWorker makes
 * a loader parse its downloaded file the same way.
 */
#include "VersionUpdater.h"

#include "AnyFileVersion.h"
#include "content/TLoader.h"
#include "content/XmlListReader.h"
#include "platform/AppError.h"

#include <QFile>
#include <QScopeGuard>
#include <QXmlStreamReader>

int LastVersionNumber(const QString& version)
{
    const QString last = version.mid(version.lastIndexOf(QLatin1Char('.')) + 1);
    bool ok = false;
    const int n = last.toInt(&ok, 10);
    // toInt takes surrounding blanks; the text must be the number alone.
    if (!ok || last.trimmed() != last)
        throw AppError(QStringLiteral("\"%1\" не является целым числом").arg(last));
    return n;
}

bool IsNewerVersion(const QString& announced, const QString& running)
{
    // A running program with no version never counts as older, so no update is offered.
    if (running.isEmpty())
        return false;
    return LastVersionNumber(running) < LastVersionNumber(announced);
}

bool IsNewerVersion(const QString& announced)
{
    return IsNewerVersion(announced, RunningVersion());
}

TUpgradeOffer ReadUpgradeDescriptor(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    TUpgradeOffer offer;
    bool root = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // raiseError ends the loop at the next readNext, and the error is thrown below.
            reader.raiseError(QStringLiteral("DTD не допускается"));
            break;
        case QXmlStreamReader::StartElement:
            // Only the first element is taken as the root; feature elements count at any depth
            // below it.
            if (!root) {
                root = true;
                offer.Version = reader.attributes().value(QLatin1String("version")).toString();
                offer.SetupURL = reader.attributes().value(QLatin1String("url")).toString();
            } else if (reader.name() == QLatin1String("feature")) {
                offer.Features << reader.attributes().value(QLatin1String("value")).toString();
            }
            break;
        default:
            break;
        }
    }
    // A document with no element at all is reported as empty, before any parser error is.
    if (!root)
        throw AppError(QStringLiteral("Пустой XML! Работа прервана!"));
    if (reader.hasError())
        throw AppError(QStringLiteral("Ошибка в описании обновления.\n") + reader.errorString());
    return offer;
}

std::optional<TUpgradeOffer> TakeUpgradeOffer(const QString& file, const QString& running)
{
    // The guard deletes the file on every way out, thrown errors included.
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    QFile f(file);
    // An unreadable file becomes empty data, which ReadUpgradeDescriptor rejects with AppError.
    const QByteArray xml = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.close();
    const TUpgradeOffer offer = ReadUpgradeDescriptor(xml);
    // An offer with no features is dropped even when its version is newer.
    if (!IsNewerVersion(offer.Version, running) || offer.Features.isEmpty())
        return std::nullopt;
    return offer;
}

void CheckUpgradeOnWorker(TLoader& loader)
{
    loader.RefuseHtml = true;
    // The descriptor is parsed only so that a bad one throws; its result is discarded. The file is
    // read with a limit of 16 << 20 bytes, that is 16 MiB.
    loader.Check = [](const QString& file) { ReadUpgradeDescriptor(ReadWholeFile(file, 16ll << 20)); };
}
