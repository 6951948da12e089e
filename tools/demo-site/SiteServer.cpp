/*
 * Accepts TCP connections for HttpConnection objects and holds the state they share: the canonical
 * content root, per-path fault plans, the request log and the down flag. Each request passes
 * through TakeFaults, which logs it and hands out the plan for its path; Control answers /control/
 * calls by changing that state or the attached SntpResponder. Everything runs on the server's
 * thread, so nothing is locked.
 */
#include "SiteServer.h"

#include "HttpConnection.h"
#include "SntpResponder.h"

#include <QDir>
#include <cstdio>
#include <QTcpSocket>

SiteServer::SiteServer(const QString& root, QObject* parent)
    : QTcpServer(parent), RootDir(QDir(root).canonicalPath())
{
}

void SiteServer::incomingConnection(qintptr handle)
{
    // Parented to the server so that the down call's findChildren reaches it.
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    new HttpConnection(socket, this);   // owned by the socket, ends with it
}

FaultPlan SiteServer::TakeFaults(const QByteArray& method, const QByteArray& target, const QByteArray& path,
                                 const QByteArray& range)
{
    AddLog(method + ' ' + target + (range.isEmpty() ? QByteArray() : " range=" + range));
    auto it = Faults.find(path);
    if (it == Faults.end())
        return {};
    FaultPlan f = *it;
    // A count of 0 means unlimited. With count 3 the next three requests get the plan and the
    // third removes it.
    if (it->count > 0 && --it->count == 0)
        Faults.erase(it);
    return f;
}

void SiteServer::AddLog(const QByteArray& line)
{
    const int maxLog = 100000;
    // Past 100000 lines new lines are dropped from the log but still echoed.
    if (Log.size() < maxLog)
        Log.append(line);
    if (Echo)
        std::fprintf(stderr, "demo-site: %s\n", line.constData());
}

namespace {
QList<QPair<QByteArray, QByteArray>> QueryItems(const QByteArray& query)
{
    QList<QPair<QByteArray, QByteArray>> items;
    for (const QByteArray& part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        // Names are decoded and lower-cased; values are only decoded.
        const QByteArray name = QByteArray::fromPercentEncoding(eq < 0 ? part : part.left(eq));
        const QByteArray value = eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(part.mid(eq + 1));
        items.append({name.toLower(), value});
    }
    return items;
}
}

QPair<int, QByteArray> SiteServer::Control(const QByteArray& path, const QByteArray& query)
{
    const auto items = QueryItems(query);
    if (path == "/control/log")
        return {200, Log.join('\n') + (Log.isEmpty() ? "" : "\n")};
    if (path == "/control/clear") {
        Faults.clear();
        if (Sntp)
            Sntp->SetFault("none");
        return {200, "ok\n"};
    }
    if (path == "/control/fault") {
        QByteArray target;
        FaultPlan f;
        // path may stand anywhere among the items; if it is repeated, the last one wins.
        for (const auto& [name, value] : items) {
            if (name == "path")
                target = value;
            else
                f.Apply(name, value);
        }
        if (!target.startsWith('/'))
            return {400, "path=/... is required\n"};
        // An empty plan removes the path's entry.
        if (f.IsEmpty())
            Faults.remove(target);
        else
            Faults.insert(target, f);
        return {200, "ok\n"};
    }
    // Without an attached responder this falls through to 404.
    if (path == "/control/sntp" && Sntp) {
        for (const auto& [name, value] : items) {
            bool ok = true;
            if (name == "fault")
                ok = Sntp->SetFault(value);
            else if (name == "next-hour-in")
                Sntp->SetNextHourIn(value.toLongLong(&ok));
            else if (name == "offset-ms")
                Sntp->SetOffsetMs(value.toLongLong(&ok));
            else if (name == "shift-ms")
                Sntp->ShiftMs(value.toLongLong(&ok));
            // The first bad item answers 400; items before it have already taken effect.
            if (!ok)
                return {400, "bad value for " + name + "\n"};
        }
        return {200, "ok\n"};
    }
    if (path == "/control/down") {
        // down?on=1 takes the site off the air: streams playing now are cut, new requests too.
        Down = items.value(0).second != "0";
        if (Down) {
            for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
                // Sockets whose "control" property is true are spared.
                if (!socket->property("control").toBool())
                    socket->abort();
            }
        }
        return {200, Down ? "down\n" : "up\n"};
    }
    return {404, "no such control call\n"};
}
