// SDL, loaded on first use. Linked at start-up, it and the libraries it brings (Wayland, X
// extensions, DRM, ...) cost the program a few milliseconds before its window can be drawn; the
// sound device is opened after the window is up. These are the SDL functions the program calls,
// each forwarding to the library's own.
#include <SDL2/SDL.h>

#include "platform/LoadedOnUse.h"

namespace {
void* Sdl()
{
    static void* const lib = LoadedOnUse::Open("libSDL2-2.0.so.0", "no sound device can be opened");
    return lib;
}
}

#define ORV_REAL(name) ORV_LOADED_ON_USE(Sdl, name)

extern "C" {

SDL_bool SDL_SetHint(const char* name, const char* value)
{
    ORV_REAL(SDL_SetHint);
    return real ? real(name, value) : SDL_FALSE;
}

const char* SDL_GetError()
{
    ORV_REAL(SDL_GetError);
    return real ? real() : "SDL is not available";
}

int SDL_InitSubSystem(Uint32 flags)
{
    ORV_REAL(SDL_InitSubSystem);
    return real ? real(flags) : -1;
}

void SDL_QuitSubSystem(Uint32 flags)
{
    ORV_REAL(SDL_QuitSubSystem);
    if (real)
        real(flags);
}

int SDL_AudioInit(const char* driver)
{
    ORV_REAL(SDL_AudioInit);
    return real ? real(driver) : -1;
}

void SDL_AudioQuit()
{
    ORV_REAL(SDL_AudioQuit);
    if (real)
        real();
}

const char* SDL_GetCurrentAudioDriver()
{
    ORV_REAL(SDL_GetCurrentAudioDriver);
    return real ? real() : nullptr;
}

int SDL_GetDefaultAudioInfo(char** name, SDL_AudioSpec* format, int capture)
{
    ORV_REAL(SDL_GetDefaultAudioInfo);
    return real ? real(name, format, capture) : -1;
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowedChanges)
{
    ORV_REAL(SDL_OpenAudioDevice);
    return real ? real(device, capture, desired, obtained, allowedChanges) : 0;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause)
{
    ORV_REAL(SDL_PauseAudioDevice);
    if (real)
        real(device, pause);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID device)
{
    ORV_REAL(SDL_CloseAudioDevice);
    if (real)
        real(device);
}

}  // extern "C"
