/*
 * Real UTC time and single-shot precise timers for the session, each known by a new id; a timer
 * drops its id from the map and deletes itself after firing, before its callback runs.
 */
#include "TQtSessionClock.h"

#include <QTimer>

TQtSessionClock::TQtSessionClock(QObject* parent)
    : QObject(parent)
{
}

QDateTime TQtSessionClock::UtcNow() const
{
    return QDateTime::currentDateTimeUtc();
}

int TQtSessionClock::After(int ms, std::function<void()> fn)
{
    const int id = ++FNext;
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    connect(t, &QTimer::timeout, this, [this, id, t, fn = std::move(fn)] {
        FTimers.remove(id);
        t->deleteLater();
        fn();
    });
    FTimers.insert(id, t);
    t->start(ms);
    return id;
}

void TQtSessionClock::Cancel(int id)
{
    // An id that already fired or was cancelled is no longer in the map, so this does nothing.
    if (QTimer* t = FTimers.take(id)) {
        t->stop();
        t->deleteLater();
    }
}
