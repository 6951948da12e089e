#pragma once
// The private folders ".ovs-XXXXXX" that starting a verified setup leaves beside the downloaded
// setup (the setup runs from there, so they cannot go while it runs). The next start of the
// program removes those of earlier updates.
#include <QDateTime>
#include <QString>

// Removes from `folder` every directory that this program's update made: named ".ovs-" and six
// letters or digits, a real directory (not a link), owned by the current user, and last
// changed before `olderThan` (the running executable's time, so a folder of an update that has
// not replaced the program yet stays). Returns how many were removed. Blocks; small work.
int RemoveOldSetupFolders(const QString& folder, const QDateTime& olderThan);
