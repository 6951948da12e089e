// The update check at start-up: the descriptor download and the update window.
#include "TfMain.h"

#include "content/TLoader.h"
#include "platform/ProgramFolder.h"
#include "update/AnyFileVersion.h"
#include "update/VersionUpdater.h"
#include "windows/TfVersionUpdater.h"

void TfMain::CheckForUpdate()
{
    if (!IsConnectedToInternet() || FSettings.SiteUrl.isEmpty())
        return;
    auto* loader = new TLoader();  // not kept: it releases itself when it ends
    loader->URLFile = FSettings.SiteUrl + QStringLiteral("/ovres/upgrade.xml");
    loader->LocalFile = ProgramFolder::File(QStringLiteral("upgrade.xml"));
    loader->Limits = FLimits;
    // Read on the worker first: a descriptor that does not read never replaces upgrade.xml and
    // brings no window.
    CheckUpgradeOnWorker(*loader);
    loader->OnDownload = [this](TLoader* sender) { UpgradeDownloaded(sender); };
    loader->start();
}

void TfMain::UpgradeDownloaded(TLoader*)
{
    TfVersionUpdater::OfferUpdate(ProgramFolder::File(QStringLiteral("upgrade.xml")), RunningVersion(),
                                  { FSettings.SetupPublisher, FSettings.SetupTrustedCA });
}
