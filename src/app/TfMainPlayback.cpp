// Track and station playback: transport, seek, volume, balance, the player's notifications.
#include "TListModel.h"
#include "TListView.h"
#include "TfMain.h"

void TfMain::CreatePlayer() {}
void TfMain::CreateSpectrum() {}
void TfMain::ConnectPlayback() {}
void TfMain::bPlayClick() {}
void TfMain::bPauseClick() {}
void TfMain::bStopClick() {}
void TfMain::bNextClick() {}
void TfMain::bPreviousClick() {}
void TfMain::NextTrack(bool) {}
void TfMain::NextStream(bool) {}
void TfMain::PreviousTrack() {}
void TfMain::PreviousStream() {}
void TfMain::ShowAndPlayTrack(int) {}
void TfMain::ShowAndPlayStream(int) {}

// Every row goes without an image but `row`, which carries "melody".
void TfMain::MarkCurrentTrack(int row)
{
    lvPlayListModel->SetMarkedRow(row);
}

void TfMain::MarkCurrentStream(int row)
{
    lvRadioPlaylistModel->SetMarkedRow(row);
}

void TfMain::ResetPlayerDisplay() {}
void TfMain::tmrPlayingTimer() {}
void TfMain::tmrNextTimer() {}
void TfMain::ScrollBar1Change() {}
void TfMain::ScrollBar1MouseUp(int) {}
void TfMain::tbVolumeChange() {}
void TfMain::TrackBar2Change() {}
void TfMain::lvPlayListDblClick() {}
void TfMain::lvRadioPlaylistDblClick() {}
void TfMain::BassPlay(TBassSimple*) {}
void TfMain::BassTitle(TBassSimple*) {}
void TfMain::BassEndPlay(TBassSimple*) {}
void TfMain::BassStreamError(TBassSimple*) {}
