#pragma once
// The demo label site: serves a content folder over HTTP/1.1 on 127.0.0.1, with ICY stations,
// faults on request and a few control calls. Everything runs on the thread that created it.
//
// Control calls (GET, answered with "ok\n" or 400):
//   /control/fault?path=/p&<items>   faults for every later request of /p (items as in FaultPlan;
//                                    count=N limits them to the next N requests)
//   /control/clear                   removes every fault set by control calls, and the SNTP fault
//   /control/log                     the requests so far, one a line: "METHOD target[ range=R]",
//                                    and "SNTP" for each time query received
//   /control/sntp?fault=F&next-hour-in=S&offset-ms=MS   changes the SNTP responder
#include "FaultPlan.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>

class SntpResponder;

class SiteServer : public QTcpServer {
public:
    explicit SiteServer(const QString& root, QObject* parent = nullptr);
    const QString& Root() const { return RootDir; }
    void SetSntp(SntpResponder* sntp) { Sntp = sntp; }
    // Also prints every log line on standard error as it happens.
    void SetEcho(bool echo) { Echo = echo; }
    // Adds a line to the request log (kept up to 100000 lines).
    void AddLog(const QByteArray& line);

    // Called by a connection for each request: logs it and takes the control faults of `path`
    // (counting down limited ones).
    FaultPlan TakeFaults(const QByteArray& method, const QByteArray& target, const QByteArray& path,
                         const QByteArray& range);
    // While the site is down every request but a control call is cut off unanswered.
    bool IsDown() const { return Down; }
    // Answers a /control/ call: the status and body.
    QPair<int, QByteArray> Control(const QByteArray& path, const QByteArray& query);

protected:
    void incomingConnection(qintptr socket) override;

private:
    QString RootDir;
    QHash<QByteArray, FaultPlan> Faults;
    QList<QByteArray> Log;
    SntpResponder* Sntp = nullptr;
    bool Echo = false;
    bool Down = false;
};
