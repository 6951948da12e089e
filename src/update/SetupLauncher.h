#pragma once
// Starting a downloaded setup program only when it carries the publisher's signature.
#include "SetupSignature.h"

#include <QString>
#include <functional>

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
