// The ad block: ticker text, banner and the section buttons.
#include "TfMain.h"

void TfMain::ConnectAds() {}
void TfMain::ApplyAds(const QString&) {}
void TfMain::BannerDownloaded(TLoader*) {}
void TfMain::imgBannerClick() {}
void TfMain::rtmAdsMouseEnter() {}
void TfMain::rtmAdsMouseLeave() {}
void TfMain::sSpeedButtonClick(int) {}
