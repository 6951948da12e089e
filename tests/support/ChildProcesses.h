#pragma once
// Starting child processes from a ThreadSanitizer build.
namespace TestEnv {
// Qt starts child processes with a raw clone() when the kernel offers process descriptors; the
// ThreadSanitizer runtime does not see that clone and aborts in the child ("CHECK failed ...
// thr->slot") before it reaches exec. In a ThreadSanitizer build this makes the kernel answer
// Qt's probe for process descriptors as an old kernel would, so Qt falls back to fork(), which
// the runtime handles. Inherited by every child, so a program under test that starts its own
// processes is covered as well. Does nothing in other builds.
void LetQtStartChildProcesses();
}
