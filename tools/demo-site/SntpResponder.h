#pragma once
// An SNTP server (RFC 4330) on 127.0.0.1 for the demo and the tests. It serves the system
// time plus an offset, and can misbehave on request. Runs on the thread that created it.
//
// Faults (one at a time, "none" clears):
//   drop      no reply at all           short     a reply of 40 bytes
//   zero      transmit timestamp 0      kod       stratum 0 with kiss code "RATE"
//   mode      reply in client mode (3)  origin    originate timestamp not the request's
//   unsync    leap indicator 3 (clock not synchronised)
//   version   version number 5 (no NTP version)
//   delay=MS  answer after MS milliseconds (combines with none of the above)
#include <QByteArray>
#include <QObject>
#include <QUdpSocket>
#include <functional>

class SntpResponder : public QObject {
public:
    explicit SntpResponder(QObject* parent = nullptr);
    // Binds 127.0.0.1:port (0 = a free port). False when the port cannot be had.
    bool Listen(quint16 port);
    quint16 Port() const { return Socket.localPort(); }

    void SetOffsetMs(qint64 ms) { OffsetMs = ms; }
    // Moves the served time on (or back) by `ms` from where it stands.
    void ShiftMs(qint64 ms) { OffsetMs += ms; }
    // Shifts the served time so that the next full hour of it starts `seconds` from now.
    void SetNextHourIn(qint64 seconds);
    // Sets a fault by name (see above); false for an unknown name.
    bool SetFault(const QByteArray& fault);
    // Called for every datagram received, before it is answered.
    void SetOnQuery(std::function<void()> onQuery) { OnQuery = std::move(onQuery); }

    // The reply to `request` at served time `unixMs` (milliseconds since 1970, UTC); empty
    // when the fault says not to answer or the request is not an SNTP client request.
    static QByteArray Reply(const QByteArray& request, qint64 unixMs, const QByteArray& fault);

private:
    void ReadPending();
    QUdpSocket Socket;
    qint64 OffsetMs = 0;
    QByteArray Fault;
    int DelayMs = 0;
    std::function<void()> OnQuery;
};
