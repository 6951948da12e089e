/*
 * Builds a FaultPlan from comma-separated name or name=value items, such as "drip=20,chunk=2000"
 * taken from a /fault/ URL prefix. Plans can be merged, with the second plan's settings
 * overriding, and tested for being empty. Names not listed in Apply are ignored.
 */
#include "FaultPlan.h"

#include <algorithm>

namespace {
// Non-numeric, empty or negative values give the fallback, so a bare "drop" means drop at 0 and
// "status" alone means 500.
qint64 Number(const QByteArray& value, qint64 fallback)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok && n >= 0 ? n : fallback;
}

// Clamps before narrowing to int so large values cannot overflow.
int Clamped(qint64 n, qint64 lo, qint64 hi)
{
    return int(std::clamp(n, lo, hi));
}
}

// Empty items such as the middle of "a,,b" are skipped. Names are matched in lower case. Values
// are percent-decoded after splitting, so a location may carry an encoded comma.
void FaultPlan::Parse(const QByteArray& items)
{
    for (const QByteArray& item : items.split(',')) {
        if (item.isEmpty())
            continue;
        const int eq = item.indexOf('=');
        const QByteArray name = eq < 0 ? item : item.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(item.mid(eq + 1));
        Apply(name.toLower(), value);
    }
}

// Flags are set by their name alone and ignore any value. Example: "status=5" clamps to 100, while
// "lenplus" with no value adds 1 to the announced length.
void FaultPlan::Apply(const QByteArray& name, const QByteArray& value)
{
    if (name == "status")
        status = Clamped(Number(value, 500), 100, 999);
    else if (name == "redirect")
        redirects = Clamped(Number(value, 1), 0, 50);
    else if (name == "location")
        location = value;
    else if (name == "nolength")
        noLength = true;
    else if (name == "drop")
        dropAfter = Number(value, 0);
    else if (name == "stall")
        stallAfter = Number(value, 0);
    else if (name == "hang")
        hang = true;
    else if (name == "endless")
        endless = true;
    else if (name == "drip")
        dripMs = Clamped(Number(value, 100), 1, 60000);
    else if (name == "chunk")
        dripBytes = Clamped(Number(value, 1), 1, 1 << 20);
    else if (name == "delay")
        delayMs = Clamped(Number(value, 1000), 0, 600000);
    else if (name == "type")
        contentType = value;
    else if (name == "metaint")
        metaint = Number(value, 0);
    else if (name == "badmeta")
        badMeta = true;
    else if (name == "metaopen")
        unterminatedMeta = true;
    else if (name == "icystatus")
        icyStatusLine = true;
    else if (name == "count")
        count = Clamped(Number(value, 1), 0, 1 << 30);
    else if (name == "empty")
        emptyBody = true;
    else if (name == "html")
        htmlPage = true;
    else if (name == "lenplus")
        lengthPlus = Number(value, 1);
    else if (name == "lenminus")
        lengthMinus = Number(value, 1);
    else if (name == "twolen")
        twoLengths = true;
    else if (name == "gzip")
        gzip = true;
}

// o's settings override this plan's wherever o has one. Unset counts are 0, while dropAfter,
// stallAfter and metaint use a negative value for unset. Flags are OR-ed, so a merge can set them
// but never clear them.
void FaultPlan::Merge(const FaultPlan& o)
{
    if (o.status) status = o.status;
    if (o.redirects) redirects = o.redirects;
    if (!o.location.isEmpty()) location = o.location;
    noLength |= o.noLength;
    if (o.dropAfter >= 0) dropAfter = o.dropAfter;
    if (o.stallAfter >= 0) stallAfter = o.stallAfter;
    hang |= o.hang;
    endless |= o.endless;
    // The chunk size travels with the drip period, so a chunk set without a drip in o does not
    // replace this plan's chunk.
    if (o.dripMs) { dripMs = o.dripMs; dripBytes = o.dripBytes; }
    if (o.delayMs) delayMs = o.delayMs;
    if (!o.contentType.isEmpty()) contentType = o.contentType;
    if (o.metaint >= 0) metaint = o.metaint;
    badMeta |= o.badMeta;
    unterminatedMeta |= o.unterminatedMeta;
    icyStatusLine |= o.icyStatusLine;
    emptyBody |= o.emptyBody;
    htmlPage |= o.htmlPage;
    if (o.lengthPlus) lengthPlus = o.lengthPlus;
    if (o.lengthMinus) lengthMinus = o.lengthMinus;
    twoLengths |= o.twoLengths;
    gzip |= o.gzip;
}

// Uses the same unset values as Merge; count is not part of the test.
bool FaultPlan::IsEmpty() const
{
    return !status && !redirects && location.isEmpty() && !noLength && dropAfter < 0 && stallAfter < 0
        && !hang && !endless && !dripMs && !delayMs && contentType.isEmpty() && metaint < 0 && !badMeta
        && !unterminatedMeta && !icyStatusLine && !emptyBody && !htmlPage && !lengthPlus && !lengthMinus
        && !twoLengths && !gzip;
}

// Splits a path into fault items and the real path. "/fault/drop=10/ovs.exe" gives ("drop=10",
// "/ovs.exe"), "/fault/hang" gives ("hang", "/"), and a path without the prefix gives empty items
// and the path unchanged.
QPair<QByteArray, QByteArray> SplitFaultPrefix(const QByteArray& path)
{
    static const QByteArray prefix = "/fault/";
    if (!path.startsWith(prefix))
        return {{}, path};
    const int slash = path.indexOf('/', prefix.size());
    if (slash < 0)
        return {path.mid(prefix.size()), "/"};
    return {path.mid(prefix.size(), slash - prefix.size()), path.mid(slash)};
}
