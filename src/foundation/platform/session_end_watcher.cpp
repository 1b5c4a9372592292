/*
 * Turns the Windows session messages into one call of the stop function. The constructor creates a
 * hidden window and stores the watcher's pointer in it; the window procedure reads that pointer
 * back and forwards the query and the end to the watcher's methods. Windows delivers the messages
 * on the thread that created the window, so that thread must keep dispatching messages, and the
 * stop runs there.
 */
#include "foundation/platform/session_end_watcher.h"

#include "foundation/log/log_service.h"

#ifdef Q_OS_WIN
#include <windows.h>

namespace {

LRESULT CALLBACK sessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null while CreateWindowExW is still sending its first messages and again once the destructor
    // has cleared it; such messages get the default handling.
    auto *watcher = reinterpret_cast<SessionEndWatcher *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watcher) {
        switch (message) {
        case WM_QUERYENDSESSION:
            return watcher->queryEnd() ? TRUE : FALSE;
        case WM_ENDSESSION:
            // wParam is FALSE when the session goes on after all, for instance because another
            // program refused.
            watcher->endSession(wParam != FALSE);
            return 0;
        case WM_CLOSE:
            // A polite stop reaches the program through its main thread; this window stays
            // until the program itself ends.
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t *registeredClass()
{
    static const std::wstring name = SessionEndWatcher::windowClassName().toStdWString();
    // Registered once per process, since a second registration under the same name would fail;
    // later watchers reuse the result.
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = sessionWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name.c_str();
        return RegisterClassW(&windowClass) != 0;
    }();
    return registered ? name.c_str() : nullptr;
}

} // namespace
#endif

SessionEndWatcher::SessionEndWatcher(std::function<void()> stopNow, QObject *parent)
    : QObject(parent)
    , m_stopNow(std::move(stopNow))
{
#ifdef Q_OS_WIN
    // A top-level window that is never shown: message-only windows get no session messages.
    if (const wchar_t *className = registeredClass()) {
        HWND window = CreateWindowExW(0, className, L"Velmora", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        if (window) {
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            m_window = window;
        }
    }
    if (!m_window)
        LogService::w(QStringLiteral("SessionEndWatcher: no window for the end of the session"),
                      QString::number(GetLastError()));
#endif
}

SessionEndWatcher::~SessionEndWatcher()
{
#ifdef Q_OS_WIN
    if (m_window) {
        // Cleared first, because DestroyWindow sends further messages to the window procedure,
        // which must not reach a watcher being destroyed.
        SetWindowLongPtrW(static_cast<HWND>(m_window), GWLP_USERDATA, 0);
        DestroyWindow(static_cast<HWND>(m_window));
    }
#endif
}

bool SessionEndWatcher::queryEnd()
{
    LogService::i(QStringLiteral("SessionEndWatcher: the session is about to end"));
    // Written out now, as little time may be left once the session ends.
    LogService::flush();
    return true;
}

void SessionEndWatcher::endSession(bool ending)
{
    if (!ending) {
        LogService::i(QStringLiteral("SessionEndWatcher: the end of the session was cancelled"));
        return;
    }
    if (m_stopped)
        return;
    // Set before the call, so a repeated or nested end message cannot run the stop twice.
    m_stopped = true;
    // The process may be ended as soon as this returns: stop now, not from the event loop.
    if (m_stopNow)
        m_stopNow();
}
