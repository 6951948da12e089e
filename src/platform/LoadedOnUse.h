#pragma once
// A system library loaded on its first use rather than with the program, for libraries that are
// costly to load and not needed before the window is up. The functions the program calls are
// defined under their own names (declared by the library's header, so a signature that differs
// does not compile) and forward to the library's:
//
//     void* Sdl() { static void* const lib = LoadedOnUse::Open("libSDL2-2.0.so.0", "no sound"); return lib; }
//     int SDL_AudioInit(const char* driver) { ORV_LOADED_ON_USE(Sdl, SDL_AudioInit); return real ? real(driver) : -1; }
//
// The library is never closed. Without it each function fails as the library would fail.
#include <dlfcn.h>

namespace LoadedOnUse {
// dlopen of `soname`; on failure null, and one line on stderr ending in `without` (what the
// program goes without).
void* Open(const char* soname, const char* without);

template <class F> F* Symbol(void* lib, const char* name)
{
    return lib ? reinterpret_cast<F*>(dlsym(lib, name)) : nullptr;
}
}

#define ORV_LOADED_ON_USE(library, name) \
    static auto* const real = LoadedOnUse::Symbol<decltype(name)>(library(), #name)

// A whole forwarder in one line, for libraries with many small functions:
//     ORV_FORWARD(Pulse, int, pa_context_errno, (const pa_context* c), (c), PA_ERR_NOTSUPPORTED)
// returns `without` when the library is missing; ORV_FORWARD_VOID does nothing then.
#define ORV_FORWARD(library, type, name, params, args, without) \
    type name params                                           \
    {                                                          \
        ORV_LOADED_ON_USE(library, name);                      \
        return real ? real args : without;                     \
    }
#define ORV_FORWARD_VOID(library, name, params, args) \
    void name params                                  \
    {                                                 \
        ORV_LOADED_ON_USE(library, name);             \
        if (real)                                     \
            real args;                                \
    }
