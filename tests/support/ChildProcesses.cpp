/*
 * Installs a seccomp filter in ThreadSanitizer builds so that Qt's probe for process descriptors
 * fails as on an old kernel.
 */
#include "ChildProcesses.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang reports ThreadSanitizer through __has_feature and GCC through __SANITIZE_THREAD__; either
// one turns the filter on.
#define ORV_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORV_TSAN 1
#endif

#ifdef ORV_TSAN
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace TestEnv {
void LetQtStartChildProcesses()
{
#ifdef ORV_TSAN
    // waitid(P_PIDFD, ...) fails with EINVAL, as on kernels before 5.4; every other call passes.
    constexpr unsigned kPidfdIdType = 3;  // P_PIDFD
    // Loads the syscall number. For anything other than waitid it jumps three steps ahead to
    // allow. Otherwise it loads the first argument; anything other than P_PIDFD jumps one step
    // ahead to allow, and P_PIDFD gets EINVAL.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_waitid, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kPidfdIdType, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The program length is the element count, six instructions.
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Without PR_SET_NO_NEW_PRIVS an unprivileged process may not install a filter. A failure is
    // only printed, and the tests go on.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        std::perror("ThreadSanitizer build: cannot filter waitid, child processes will abort");
#endif
}
}
