// libcrypto, loaded on first use: it is needed only to check the signature of a downloaded
// setup, and linked with the program it costs a few milliseconds before the window can be drawn.
// These are the functions the signature check calls (the stack and free macros included), each
// forwarding to the library's own; without the library every setup is refused as unsigned.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "platform/LoadedOnUse.h"

namespace {
void* Crypto()
{
    static void* const lib = LoadedOnUse::Open("libcrypto.so.3", "no update can be checked and none is installed");
    return lib;
}
}

extern "C" {

// Errors and memory.
ORV_FORWARD(Crypto, unsigned long, ERR_peek_last_error, (void), (), 0)
ORV_FORWARD_VOID(Crypto, ERR_error_string_n, (unsigned long e, char* buf, size_t len), (e, buf, len))
ORV_FORWARD_VOID(Crypto, ERR_clear_error, (void), ())
ORV_FORWARD_VOID(Crypto, CRYPTO_free, (void* p, const char* file, int line), (p, file, line))
ORV_FORWARD(Crypto, int, OPENSSL_sk_num, (const OPENSSL_STACK* s), (s), -1)
ORV_FORWARD(Crypto, void*, OPENSSL_sk_value, (const OPENSSL_STACK* s, int i), (s, i), nullptr)
ORV_FORWARD_VOID(Crypto, OPENSSL_sk_free, (OPENSSL_STACK* s), (s))

// Input.
ORV_FORWARD(Crypto, BIO*, BIO_new_mem_buf, (const void* buf, int len), (buf, len), nullptr)
ORV_FORWARD(Crypto, BIO*, BIO_new_file, (const char* name, const char* mode), (name, mode), nullptr)
ORV_FORWARD(Crypto, int, BIO_free, (BIO* b), (b), 0)

// The signature.
ORV_FORWARD(Crypto, CMS_ContentInfo*, d2i_CMS_bio, (BIO* in, CMS_ContentInfo** cms), (in, cms), nullptr)
ORV_FORWARD_VOID(Crypto, CMS_ContentInfo_free, (CMS_ContentInfo* cms), (cms))
ORV_FORWARD(Crypto, const ASN1_OBJECT*, CMS_get0_type, (const CMS_ContentInfo* cms), (cms), nullptr)
ORV_FORWARD(Crypto, int, CMS_is_detached, (CMS_ContentInfo* cms), (cms), -1)
ORV_FORWARD(Crypto, int, CMS_verify,
            (CMS_ContentInfo* cms, STACK_OF(X509)* certs, X509_STORE* store, BIO* content, BIO* out, unsigned int flags),
            (cms, certs, store, content, out, flags), 0)
ORV_FORWARD(Crypto, STACK_OF(X509)*, CMS_get0_signers, (CMS_ContentInfo* cms), (cms), nullptr)
ORV_FORWARD(Crypto, int, OBJ_obj2nid, (const ASN1_OBJECT* o), (o), NID_undef)

// The trusted certificates and the signer's.
ORV_FORWARD(Crypto, X509_STORE*, X509_STORE_new, (void), (), nullptr)
ORV_FORWARD_VOID(Crypto, X509_STORE_free, (X509_STORE* store), (store))
ORV_FORWARD(Crypto, int, X509_STORE_set_default_paths, (X509_STORE* store), (store), 0)
ORV_FORWARD(Crypto, int, X509_STORE_load_file, (X509_STORE* store, const char* file), (store, file), 0)
ORV_FORWARD(Crypto, int, X509_STORE_set_purpose, (X509_STORE* store, int purpose), (store, purpose), 0)
ORV_FORWARD(Crypto, X509_NAME*, X509_get_subject_name, (const X509* cert), (cert), nullptr)
ORV_FORWARD(Crypto, int, X509_NAME_get_index_by_NID, (const X509_NAME* name, int nid, int last), (name, nid, last), -1)
ORV_FORWARD(Crypto, X509_NAME_ENTRY*, X509_NAME_get_entry, (const X509_NAME* name, int at), (name, at), nullptr)
ORV_FORWARD(Crypto, ASN1_STRING*, X509_NAME_ENTRY_get_data, (const X509_NAME_ENTRY* entry), (entry), nullptr)
ORV_FORWARD(Crypto, int, ASN1_STRING_to_UTF8, (unsigned char** out, const ASN1_STRING* in), (out, in), -1)
ORV_FORWARD(Crypto, uint32_t, X509_get_extension_flags, (X509* cert), (cert), 0)
ORV_FORWARD(Crypto, uint32_t, X509_get_extended_key_usage, (X509* cert), (cert), 0)

}  // extern "C"
