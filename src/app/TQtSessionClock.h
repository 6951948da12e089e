/*
 * Declares a QObject-based TSessionClock whose After and Cancel work on QTimer objects held in
 * FTimers by int id, with FNext alongside.
 */
#pragma once
// The system clock and QTimer single shots.
#include "TSessionClock.h"

#include <QObject>
#include <QHash>

class QTimer;

class TQtSessionClock : public QObject, public TSessionClock {
public:
    explicit TQtSessionClock(QObject* parent = nullptr);
    QDateTime UtcNow() const override;
    int After(int ms, std::function<void()> fn) override;
    void Cancel(int id) override;

private:
    QHash<int, QTimer*> FTimers;
    int FNext = 0;
};
