#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int WakeFd[2] = {-1, -1};   // [0] written by the handler, [1] read on the UI thread

extern "C" void OnQuitSignal(int signal)
{
    const int saved = errno;
    // The next one of these signals takes its default action: a program that does not end
    // can still be stopped.
    ::signal(signal, SIG_DFL);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(WakeFd[0], &byte, 1);
    errno = saved;
}

} // namespace

bool QuitSignals::Install(std::function<void()> onSignal)
{
    if (WakeFd[0] >= 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, WakeFd) != 0)
        return false;
    auto* notifier = new QSocketNotifier(WakeFd[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal] {
        char bytes[16];
        while (::read(WakeFd[1], bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);   // once is enough
        if (onSignal)
            onSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}
