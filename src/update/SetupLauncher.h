#pragma once
// Starting a downloaded setup program only when it carries the publisher's signature.
#include "SetupSignature.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QTemporaryDir;

enum class TSetupStart {
    Started,      // the verified copy runs; this program should end
    NotVerified,  // the signature check failed: the setup and its signature were deleted
    NotStarted,   // verified, but the system could not start it
};

// Copies `setupFile` into a new private folder (mode 0700) beside it, checks the copy against
// `signatureFile` with VerifySetupSignature and starts that very copy, without arguments, in the
// current working folder. What runs is therefore exactly what was checked, even if `setupFile` is
// replaced meanwhile. A setup that fails the check is deleted together with its signature and the
// copy. `afterCheck`, when set, runs between the check and the start (tests replace files there).
// Blocks while copying and checking; UI thread.
TSetupStart StartVerifiedSetup(const QString& setupFile, const QString& signatureFile,
                               const TSetupTrust& trust, const std::function<void()>& afterCheck = {});

// A setup copied into a private folder and checked there, not yet started. The folder and the
// copy go away with the last holder unless the copy was started.
struct TCheckedSetup {
    bool Verified = false;
    QString Copy;                        // the checked copy, in Dir
    std::shared_ptr<QTemporaryDir> Dir;  // the private folder (mode 0700)
};

// The copy and the check of StartVerifiedSetup, without the start; a setup that fails is deleted
// with its signature. Blocks while copying and checking; any thread.
TCheckedSetup CheckSetup(const QString& setupFile, const QString& signatureFile, const TSetupTrust& trust);
// Starts a checked copy, without arguments, in the current working folder. Verified setups only;
// UI thread.
TSetupStart StartCheckedSetup(TCheckedSetup& setup);

// Runs CheckSetup on a thread of its own and hands the result to `done` on `context`'s thread;
// nothing is called when `context` is gone by then. Returns at once. The thread is joined at exit.
void CheckSetupInBackground(const QString& setupFile, const QString& signatureFile, const TSetupTrust& trust,
                            QObject* context, std::function<void(TCheckedSetup)> done);
