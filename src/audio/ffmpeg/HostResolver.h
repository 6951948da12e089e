#pragma once
// Name resolution that a caller can give up on. Internal to src/audio.
#include <functional>
#include <string>

// Resolves `host` (a name; an address literal answers at once) with the system's resolver. The
// lookup runs on a thread of its own that owns all its state, so when `interrupted()` turns
// true (polled every 10 ms) the caller returns at once and the lookup is abandoned: it ends by
// itself whenever the resolver answers, touching nothing but its own state. Blocks the caller.
// Returns 0 when the name resolves, BASS_ERROR_TIMEOUT when interrupted, BASS_ERROR_FILEOPEN
// when the name is unknown.
int ResolveHost(const std::string& host, const std::function<bool()>& interrupted);
