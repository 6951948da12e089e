// libcurl, loaded on first use. Linked at start-up, it and the two dozen libraries it brings
// (TLS, Kerberos, LDAP, SSH, ...) cost the program about 12 ms before its window can be drawn;
// nothing needs it until the first download, which starts after the window is up. These are the
// libcurl functions the program calls, each forwarding to the library's own.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/LoadedOnUse.h"

#include <cstdarg>

namespace {
void* Curl()
{
    static void* const lib = LoadedOnUse::Open("libcurl.so.4", "nothing can be downloaded");
    return lib;
}
}

// Each function looks its counterpart up once; without the library it fails as libcurl fails
// when it cannot start (no handle, CURLE_FAILED_INIT and the like).
#define ORV_REAL(name) ORV_LOADED_ON_USE(Curl, name)

extern "C" {

CURLcode curl_global_init(long flags)
{
    ORV_REAL(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    ORV_REAL(curl_easy_init);
    return real ? real() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    ORV_REAL(curl_easy_setopt);
    if (!real)
        return CURLE_FAILED_INIT;
    // The option's number tells the type of its one value, as libcurl itself reads it.
    va_list ap;
    va_start(ap, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(curl, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(curl, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(curl, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(curl, option, va_arg(ap, curl_off_t));
    else
        result = real(curl, option, va_arg(ap, void*));
    va_end(ap);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    ORV_REAL(curl_easy_getinfo);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);  // every kind of information is returned through a pointer
    va_end(ap);
    return real(curl, info, out);
}

CURLcode curl_easy_perform(CURL* curl)
{
    ORV_REAL(curl_easy_perform);
    return real ? real(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl)
{
    ORV_REAL(curl_easy_cleanup);
    if (real)
        real(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    ORV_REAL(curl_easy_strerror);
    return real ? real(code) : "libcurl is not available";
}

void curl_free(void* p)
{
    ORV_REAL(curl_free);
    if (real)
        real(p);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    ORV_REAL(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    ORV_REAL(curl_slist_free_all);
    if (real)
        real(list);
}

CURLM* curl_multi_init()
{
    ORV_REAL(curl_multi_init);
    return real ? real() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    ORV_REAL(curl_multi_add_handle);
    return real ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    ORV_REAL(curl_multi_remove_handle);
    return real ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    ORV_REAL(curl_multi_perform);
    return real ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* numfds)
{
    ORV_REAL(curl_multi_poll);
    return real ? real(multi, extra, extraCount, timeoutMs, numfds) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    ORV_REAL(curl_multi_wakeup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    ORV_REAL(curl_multi_info_read);
    return real ? real(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    ORV_REAL(curl_multi_cleanup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLU* curl_url()
{
    ORV_REAL(curl_url);
    return real ? real() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags)
{
    ORV_REAL(curl_url_set);
    return real ? real(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags)
{
    ORV_REAL(curl_url_get);
    return real ? real(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_url_cleanup(CURLU* url)
{
    ORV_REAL(curl_url_cleanup);
    if (real)
        real(url);
}

}  // extern "C"
