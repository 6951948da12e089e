/*
 * Opens a library with all symbols bound at once and kept private, logging any failure to stderr.
 */
#include "LoadedOnUse.h"

#include <cstdio>

void* LoadedOnUse::Open(const char* soname, const char* without)
{
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        std::fprintf(stderr, "Orvanta: %s could not be loaded (%s); %s\n", soname, dlerror(), without);
    return lib;
}
