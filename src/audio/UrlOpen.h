#pragma once
// Opening a network stream with an abort of its own. Internal to src/audio.
#include "audio/bass.h"

#include <atomic>
#include <memory>

// Opens `url` as BASS_StreamCreateURL does (same flags, same errors) and blocks the calling
// thread until the stream plays or fails. Setting `*cancel` (from any thread) aborts this open
// alone within a few milliseconds; it then fails with BASS_ERROR_TIMEOUT. BASS_StreamAbortURL
// aborts it too. `error` receives the BASS_ERROR_* code (BASS_OK on success). Thread-safe.
HSTREAM OrvStreamCreateURL(const char* url, DWORD flags, std::shared_ptr<const std::atomic<bool>> cancel, int* error);
