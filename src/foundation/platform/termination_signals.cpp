#include "foundation/platform/termination_signals.h"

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
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeupPair) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeupPair[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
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
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ::close(wakeupPair[0]);
    ::close(wakeupPair[1]);
    wakeupPair[0] = wakeupPair[1] = -1;
}

#elif defined(Q_OS_WIN)
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

namespace {

// The console's control handler runs on a thread of its own; it hands the request to the
// event loop of the object that installed it.
QPointer<TerminationSignals> consoleReceiver;

BOOL WINAPI onConsoleControl(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (TerminationSignals *receiver = consoleReceiver.data())
            QMetaObject::invokeMethod(receiver, &TerminationSignals::terminationRequested, Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// Windows asks a program without windows to close by a WM_CLOSE to its main thread
// (QProcess::terminate, service managers); with windows it also sends one to each of them.
class TerminationSignals::ThreadCloseFilter : public QAbstractNativeEventFilter
{
public:
    explicit ThreadCloseFilter(TerminationSignals &owner)
        : m_owner(owner)
    {
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (msg->hwnd != nullptr || msg->message != WM_CLOSE)
            return false;
        QMetaObject::invokeMethod(&m_owner, &TerminationSignals::terminationRequested, Qt::QueuedConnection);
        return true;
    }

private:
    TerminationSignals &m_owner;
};

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
    , m_threadCloseFilter(std::make_unique<ThreadCloseFilter>(*this))
{
    QCoreApplication::instance()->installNativeEventFilter(m_threadCloseFilter.get());
    consoleReceiver = this;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

TerminationSignals::~TerminationSignals()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    consoleReceiver = nullptr;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_threadCloseFilter.get());
}

#else

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

#endif
