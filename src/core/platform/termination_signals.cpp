/*
 * Carries SIGTERM and SIGINT from the signal handler to the event loop as a byte through a socket
 * pair. The pair is file-wide because a plain handler has no object to reach, so one instance at a
 * time can use it.
 */
#include "core/platform/termination_signals.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write to a descriptor; the notifier reads it on the event loop.
int wakeupPair[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeupPair[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Without the pair no handler is installed, and the signals keep their default effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeupPair) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeupPair[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Takes the byte out, or the notifier would fire again at once.
        [[maybe_unused]] const auto read = ::read(wakeupPair[1], &byte, 1);
        Q_EMIT terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (wakeupPair[0] < 0)
        return;
    // The default handling returns before the descriptors close, so that a late signal cannot
    // write to a closed one.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ::close(wakeupPair[0]);
    ::close(wakeupPair[1]);
    wakeupPair[0] = wakeupPair[1] = -1;
}

#else

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

#endif
