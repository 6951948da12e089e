#pragma once
// The update check: reading the update descriptor and comparing its version with the running one.
//
// upgrade.xml: <any version="1.2.4.114" url="http://…/setup"> <feature value="…"/> … </any>
// "feature" elements count anywhere below the root, in document order.
#include <QString>
#include <QStringList>
#include <optional>

class TLoader;

// What a descriptor announces.
struct TUpgradeOffer {
    QString Version;      // the root's "version", as written
    QString SetupURL;     // the root's "url"
    QStringList Features; // the "value" of each "feature"; absent reads as ""
};

// The number after the last point of `version` (the whole text when it has no point), as a
// signed 32-bit integer. Throws AppError when that part is not a decimal number.
int LastVersionNumber(const QString& version);

// Whether `announced` is newer than `running`: only the last numbers are compared. False when
// `running` is empty (a program without version information is never updated). Throws as
// LastVersionNumber.
bool IsNewerVersion(const QString& announced, const QString& running);
// The same against the version of the running executable.
bool IsNewerVersion(const QString& announced);

// Reads a descriptor. Throws AppError("Пустой XML! Работа прервана!") when it has no root element,
// and AppError with the reader's message when it is not well-formed or has a DTD.
TUpgradeOffer ReadUpgradeDescriptor(const QByteArray& xml);

// Reads the descriptor file and deletes it, whatever its contents. Gives the offer to show: a
// version newer than `running` with at least one feature; nothing otherwise. Errors of reading
// and comparing are thrown after the file is gone. Blocks on file access; UI thread.
std::optional<TUpgradeOffer> TakeUpgradeOffer(const QString& file, const QString& running);

// Makes `loader` read its downloaded descriptor on its own thread before it replaces the file: a
// descriptor that does not read fails the download (no window, nothing shown).
void CheckUpgradeOnWorker(TLoader& loader);
