/*
 * Captures the calling thread's stack and turns each address into text through dladdr and the C++
 * demangler. The list runs from the innermost frame outwards, without the capture's own frame and
 * those the caller's markers match.
 */
#include "core/errors/stack_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace {

// A deeper stack loses its outermost frames.
constexpr int MaxFrames = 64;

QString describeFrame(void *address)
{
    Dl_info info{};
    // Without a symbol for the address, the module path and the absolute address must do.
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) {
        const QString module = info.dli_fname ? QString::fromLocal8Bit(info.dli_fname) : QStringLiteral("?");
        return QStringLiteral("%1 [0x%2]").arg(module).arg(quintptr(address), 0, 16);
    }
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter. A plain C name such as main
    // fails to demangle and is shown as it is.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
    const QString name = QString::fromLocal8Bit(status == 0 && demangled ? demangled.get() : info.dli_sname);
    const auto offset = quintptr(address) - quintptr(info.dli_saddr);
    return QStringLiteral("%1 + 0x%2").arg(name).arg(offset, 0, 16);
}

} // namespace

StackTrace::StackTrace(QStringList frames)
    : m_frames(std::move(frames))
{
}

StackTrace StackTrace::current(const QStringList &omitMarkers)
{
    std::array<void *, MaxFrames> addresses{};
    const int count = backtrace(addresses.data(), MaxFrames);
    QStringList frames;
    for (int i = 0; i < count; ++i) {
        const QString frame = describeFrame(addresses[std::size_t(i)]);
        if (frame.trimmed().isEmpty() || frame.contains(QLatin1String("StackTrace::current")))
            continue;
        // One matching marker is enough; an empty marker string would match every frame.
        const bool omitted = std::any_of(omitMarkers.cbegin(), omitMarkers.cend(),
                                         [&frame](const QString &marker) { return frame.contains(marker); });
        if (!omitted)
            frames << frame;
    }
    return StackTrace(std::move(frames));
}
