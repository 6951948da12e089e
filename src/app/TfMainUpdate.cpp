// The update check at start-up.
#include "TfMain.h"

void TfMain::CheckForUpdate() {}
void TfMain::UpgradeDownloaded(TLoader*) {}
