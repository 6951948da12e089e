#pragma once
// The check of a downloaded setup program against its detached signature.
#include <QString>

// Whom a setup program must come from: the installation's [Setup] settings.
struct TSetupTrust {
    QString Publisher;  // common name the signer's certificate must carry; empty: trust nobody
    QString TrustedCA;  // PEM file of trusted certificates; empty: the system's trust store
};

// Whether `signatureFile` (a detached CMS signature, DER) covers exactly the bytes of `file`,
// was made by a certificate that chains to the trusted store, has code signing in its extended
// key usage and whose subject's common name equals `trust.Publisher`. Exactly one signer is
// accepted. On failure `why` (when given) says what failed, for diagnostics only.
// Blocks on reading both files; any thread.
bool VerifySetupSignature(const QString& file, const QString& signatureFile,
                          const TSetupTrust& trust, QString* why = nullptr);
