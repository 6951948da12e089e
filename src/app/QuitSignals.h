#pragma once
// SIGTERM and SIGINT (a session logout, Ctrl+C in a terminal) end the program the way the menu
// entry "Закрыть" does: the signal handler only writes a byte into a pipe, and the UI thread,
// woken by a socket notifier on the other end, runs the program's own close. A second signal
// while that runs ends the process at once. UI thread; install once, before the audio layer
// starts, so that no library puts handlers of its own on these signals.
#include <functional>

namespace QuitSignals {
// Installs the handlers; `onSignal` runs on the UI thread for the first signal. Returns false
// when the pipe or the handlers could not be set up.
bool Install(std::function<void()> onSignal);
}
