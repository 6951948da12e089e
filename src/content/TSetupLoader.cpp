#include "TSetupLoader.h"

#include "ISetupProgress.h"

TSetupLoader::TSetupLoader(QObject* owner)
    : TLoader(owner)
{
    Limits.MaxBodyBytes = DefaultMaxBytes;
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
