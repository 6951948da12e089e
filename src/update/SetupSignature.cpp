/*
 * Checks a setup file against a detached DER CMS signature, in a fixed order. The signature is
 * read and must be detached signed data; then a trust store is built and the file's bytes are
 * verified against it. The single signer must have code signing and the publisher's common name.
 * Every failure goes through Fail, which records the reason and clears OpenSSL's error queue,
 * while the unique_ptr aliases free each OpenSSL object on every return.
 */
#include "SetupSignature.h"

#include <QFile>
#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {
constexpr qint64 kMaxSignatureBytes = 1 << 20;

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
void FreeBio(BIO* b) { BIO_free(b); }
// Only the stack is freed; the certificates in it stay owned by the CMS structure.
void FreeSigners(STACK_OF(X509) * s) { sk_X509_free(s); }
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, FreeBio>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using SignersPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeSigners>>;

bool Fail(QString* why, const QString& text)
{
    if (why) {
        *why = text;
        if (const unsigned long e = ERR_peek_last_error()) {
            char buf[256];
            ERR_error_string_n(e, buf, sizeof buf);
            *why += QStringLiteral(": ") + QString::fromUtf8(buf);
        }
    }
    // The queue is cleared even when no `why` is given, so no error lingers for the next OpenSSL
    // call on this thread.
    ERR_clear_error();
    return false;
}

CmsPtr ReadSignature(const QString& signatureFile)
{
    QFile f(signatureFile);
    // The size is checked before and after reading; the read asks for one byte past the cap, so a
    // file that grew in between is still refused.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSignatureBytes)
        return nullptr;
    const QByteArray der = f.read(kMaxSignatureBytes + 1);
    if (der.isEmpty() || der.size() > kMaxSignatureBytes)
        return nullptr;
    // The memory BIO reads `der` in place, so `der` must stay alive until parsing is done, as it
    // does here.
    BioPtr bio(BIO_new_mem_buf(der.constData(), int(der.size())));
    if (!bio)
        return nullptr;
    return CmsPtr(d2i_CMS_bio(bio.get(), nullptr));
}

// The trusted store. The purpose is left open here because OpenSSL's CMS check would otherwise
// ask for S/MIME signing; code signing is checked on the signer below.
StorePtr TrustedStore(const QString& caFile)
{
    StorePtr store(X509_STORE_new());
    if (!store)
        return nullptr;
    // An empty caFile falls back to the system's default certificate locations.
    const bool loaded = caFile.isEmpty()
        ? X509_STORE_set_default_paths(store.get()) == 1
        : X509_STORE_load_file(store.get(), QFile::encodeName(caFile).constData()) == 1;
    if (!loaded || X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY) != 1)
        return nullptr;
    return store;
}

// The single common name of a certificate's subject; empty when it has none or several.
QString CommonName(X509* cert)
{
    X509_NAME* subject = X509_get_subject_name(cert);
    // Searching again after `at` finds any second common name, which makes the name ambiguous and
    // so refused.
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (n < 0)
        return {};
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    return name;
}

bool IsCodeSigning(X509* cert)
{
    // The extended key usage extension must be present: a certificate without it is refused even
    // though it carries no usage restriction.
    return (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE)
        && (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN);
}
}

bool VerifySetupSignature(const QString& file, const QString& signatureFile,
                          const TSetupTrust& trust, QString* why)
{
    // Errors left by earlier calls are cleared, so Fail reports only this check's.
    ERR_clear_error();
    if (trust.Publisher.isEmpty())
        return Fail(why, QStringLiteral("no publisher is configured"));
    CmsPtr cms = ReadSignature(signatureFile);
    if (!cms)
        return Fail(why, QStringLiteral("unreadable signature"));
    // Only signed data with its content not embedded is accepted, so CMS_verify must take the
    // content from the setup file.
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1)
        return Fail(why, QStringLiteral("not a detached signature"));
    StorePtr store = TrustedStore(trust.TrustedCA);
    if (!store)
        return Fail(why, QStringLiteral("trusted certificates not loaded"));
    BioPtr content(BIO_new_file(QFile::encodeName(file).constData(), "rb"));
    if (!content)
        return Fail(why, QStringLiteral("setup not readable"));
    // CMS_BINARY checks the file's bytes as they are, without translating line ends; no extra
    // certificates are passed, so the chain is built from the signature's own and the store.
    if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1)
        return Fail(why, QStringLiteral("signature not valid"));
    SignersPtr signers(CMS_get0_signers(cms.get()));
    // A signature with several signers is refused even if one of them is the publisher.
    if (!signers || sk_X509_num(signers.get()) != 1)
        return Fail(why, QStringLiteral("not exactly one signer"));
    X509* signer = sk_X509_value(signers.get(), 0);
    if (!IsCodeSigning(signer))
        return Fail(why, QStringLiteral("signer is not for code signing"));
    // An exact, case-sensitive comparison; CommonName gives "" for a missing or repeated name,
    // which cannot equal the non-empty publisher checked at the start.
    if (CommonName(signer) != trust.Publisher)
        return Fail(why, QStringLiteral("signer is not the publisher"));
    return true;
}
