// The content refresh: the three downloads and the merge of the lists.
#include "TfMain.h"

#include <QTimer>

void TfMain::ConnectRefresh() {}

void TfMain::LoadUpdateSettings()
{
    // Online is remembered as a running refresh timer; it runs from the start.
    tmrUpdate->setInterval(60 * 60 * 1000);
    tmrUpdate->start();
}

void TfMain::StartRefresh() {}
void TfMain::tbMainItems3Click() {}
void TfMain::PlayListDownloaded(TLoader*) {}
void TfMain::RadioListDownloaded(TLoader*) {}
void TfMain::AdsDownloaded(TLoader*) {}
void TfMain::tmrUpdateTimer() {}
