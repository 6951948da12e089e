// The window shell: folding the blocks, the tray icon, the menus and the skins.
#include "TfMain.h"

void TfMain::ConnectShell() {}
void TfMain::bHideAdsClick() {}
void TfMain::bHidePlaylistClick() {}
void TfMain::HidePlaylistForRadio() {}
void TfMain::RestorePlaylistAfterRadio() {}
void TfMain::ChangeSkin(QAction*) {}
void TfMain::pmItemShowHideClick() {}
void TfMain::aeMainDeactivate() {}
void TfMain::pmiMainAboutClick() {}
void TfMain::pmiMainContactsClick() {}
void TfMain::pmiMainSiteClick() {}
void TfMain::lvPlayListMouseLeave() {}
void TfMain::lvRadioPlaylistMouseLeave() {}
