#include "TSetupLoader.h"

#include "ISetupProgress.h"

TSetupLoader::TSetupLoader(QObject* owner)
    : TLoader(owner)
{
    Limits.MaxBodyBytes = DefaultMaxBytes;
    // A large file on a slow line may take long; it is given up only when it crawls.
    Limits.TotalTimeoutMs = 0;
    Limits.MinBytesPerSecond = DefaultMinBytesPerSecond;
    Limits.SpeedWindowSec = 60;
}

void TSetupLoader::Prepare()
{
    TLoader::Prepare();
    if (MaxSize > 0) {
        const qint64 total = MaxSize;
        HandOver([this, total] {
            if (FDisplay)
                FDisplay->SetProgressMaximum(total);
        });
    }
}

void TSetupLoader::Progress()
{
    if (FDisplay)
        FDisplay->SetProgressPosition(CurrentBytes);
}
