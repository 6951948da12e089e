// Radio mode: the schedule clock, the hour boundary and the hourly jingle.
#include "TfMain.h"

void TfMain::ConnectRadio() {}
void TfMain::StartRadioClock() {}
void TfMain::tmrDifTimeTimer() {}
void TfMain::QueryNetworkTime() {}
void TfMain::AdvanceRadioHour() {}
void TfMain::tbMainItems2Click() {}
void TfMain::LockControls() {}
void TfMain::UnlockControls() {}
void TfMain::RadioAdEnded() {}
