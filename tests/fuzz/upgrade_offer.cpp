// The update descriptor and the version comparison that follows it.
#include "Fuzz.h"

#include "platform/AppError.h"
#include "update/VersionUpdater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const TUpgradeOffer offer = ReadUpgradeDescriptor(FuzzBytes(data, size));
        IsNewerVersion(offer.Version, QStringLiteral("1.2.4.113"));
    } catch (const AppError&) {
    }
    return 0;
}
