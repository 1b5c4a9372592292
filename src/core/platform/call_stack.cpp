/*
 * Captures the calling thread's stack as one line of text per frame, innermost first, leaving out
 * capture() itself and the given number of its callers. Windows frames are named by module and
 * offset, the others by function symbol where there is one.
 */
#include "core/platform/call_stack.h"

#include <algorithm>
#include <array>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#endif

namespace {

constexpr int MaxFrames = 64;

#ifdef Q_OS_WIN

QString describeFrame(void *address)
{
    HMODULE module = nullptr;
    // The address itself identifies the module, and the reference count stays unchanged, so there
    // is no handle to release.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module)
        == 0)
        return QStringLiteral("? [0x%1]").arg(quintptr(address), 0, 16);
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    // Keeps the part after the last backslash: C:\App\tool.exe becomes tool.exe.
    const QString name = length > 0 ? QString::fromWCharArray(path.data(), int(length)).section(QLatin1Char('\\'), -1)
                                    : QStringLiteral("?");
    // The offset counts from the module's load address, so it stays comparable between runs that
    // load the module elsewhere.
    return QStringLiteral("%1 + 0x%2").arg(name).arg(quintptr(address) - quintptr(module), 0, 16);
}

#else

QString describeFrame(void *address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) {
        const QString module = info.dli_fname ? QString::fromLocal8Bit(info.dli_fname) : QStringLiteral("?");
        return QStringLiteral("%1 [0x%2]").arg(module).arg(quintptr(address), 0, 16);
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
    const QString name = QString::fromLocal8Bit(status == 0 && demangled ? demangled.get() : info.dli_sname);
    // Distance into the function: address 0x1050 in a function starting at 0x1000 gives 0x50.
    const auto offset = quintptr(address) - quintptr(info.dli_saddr);
    return QStringLiteral("%1 + 0x%2").arg(name).arg(offset, 0, 16);
}

#endif

} // namespace

QStringList CallStack::capture(int skip)
{
    std::array<void *, MaxFrames> addresses{};
    QStringList frames;
#ifdef Q_OS_WIN
    // Skipping here also leaves out this function's own frame.
    const int count = RtlCaptureStackBackTrace(DWORD(1 + skip), MaxFrames, addresses.data(), nullptr);
    for (int i = 0; i < count; ++i)
        frames << describeFrame(addresses[std::size_t(i)]);
#else
    const int count = backtrace(addresses.data(), MaxFrames);
    for (int i = 0; i < count; ++i)
        frames << describeFrame(addresses[std::size_t(i)]);
    // This function's frame is found by its name: under AddressSanitizer an interceptor of
    // backtrace() sits inside it and stays in as the innermost frame.
    qsizetype own = 0;
    while (own < frames.size() && !frames[own].contains(QLatin1String("CallStack::capture")))
        ++own;
    // Without a symbol naming this function, the innermost frame is taken for its own.
    if (own == frames.size())
        own = 0;
    // With 5 frames, own at 1 and skip 2, frames 1 to 3 go and frames 0 and 4 stay. The minimum
    // keeps a large skip within the list.
    frames.remove(own, std::min(qsizetype(1 + skip), frames.size() - own));
#endif
    return frames;
}
