#include "MprisAdaptors.h"

#include "MprisService.h"

#include <QMetaObject>

MprisRootAdaptor::MprisRootAdaptor(MprisService* service, QObject* object)
    : QDBusAbstractAdaptor(object)
    , FService(service)
{
}

void MprisRootAdaptor::Raise()
{
    FService->FPlayer->Raise();
}

void MprisRootAdaptor::Quit()
{
    // Queued, so the reply reaches the caller before the program ends.
    QMetaObject::invokeMethod(FService, [s = FService] { s->FPlayer->Quit(); }, Qt::QueuedConnection);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service, QObject* object)
    : QDBusAbstractAdaptor(object)
    , FService(service)
{
}

QString MprisPlayerAdaptor::PlaybackStatus() const
{
    return MprisService::StatusText(FService->FState.Status);
}

QVariantMap MprisPlayerAdaptor::Metadata() const
{
    return MprisService::MetadataOf(FService->FState);
}

double MprisPlayerAdaptor::Volume() const
{
    return FService->FState.Volume;
}

void MprisPlayerAdaptor::SetVolume(double volume)
{
    // Below zero is silence; the player cannot go louder than full.
    FService->FPlayer->SetVolume(qBound(0.0, volume, 1.0));
}

qlonglong MprisPlayerAdaptor::Position() const
{
    return FService->FPlayer->PositionUs();
}

bool MprisPlayerAdaptor::CanGoNext() const { return FService->FState.CanGoNext; }
bool MprisPlayerAdaptor::CanGoPrevious() const { return FService->FState.CanGoPrevious; }
bool MprisPlayerAdaptor::CanPlay() const { return FService->FState.CanPlay; }
bool MprisPlayerAdaptor::CanPause() const { return FService->FState.CanPause; }
bool MprisPlayerAdaptor::CanSeek() const { return FService->FState.CanSeek; }

// Each command is passed on as it came; the player applies the same rules as to its buttons.
void MprisPlayerAdaptor::Next() { FService->FPlayer->Next(); }
void MprisPlayerAdaptor::Previous() { FService->FPlayer->Previous(); }
void MprisPlayerAdaptor::Pause() { FService->FPlayer->Pause(); }
void MprisPlayerAdaptor::PlayPause() { FService->FPlayer->PlayPause(); }
void MprisPlayerAdaptor::Stop() { FService->FPlayer->Stop(); }
void MprisPlayerAdaptor::Play() { FService->FPlayer->Play(); }

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    FService->SeekBy(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    FService->SetPositionOf(TrackId.path(), Position);
}

void MprisPlayerAdaptor::OpenUri(const QString&)
{
    // No scheme is offered (SupportedUriSchemes is empty): nothing is opened.
}
