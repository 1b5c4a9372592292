/*
 * Walks the calling thread's stack and turns each return address into one line of text. The
 * capture collects the raw addresses and passes them to describeFrame, which exists once per
 * platform: on Windows it finds the module and searches that module's COFF symbols, elsewhere it
 * asks dladdr. Where no function name is found, the line falls back to the module or a bare
 * address.
 */
#include "foundation/platform/call_stack.h"

#include <algorithm>
#include <array>
#include <optional>

#ifdef Q_OS_WIN
#include "foundation/platform/coff_symbol_table.h"

#include <QFile>

#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#else
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#endif

namespace {

// Caps the addresses collected. Windows skips frames before counting, so 64 can remain; elsewhere
// they are removed afterwards, so a full capture with skip 2 leaves 61.
constexpr int MaxFrames = 64;

#ifdef Q_OS_WIN

// GCC's names are Itanium-mangled.
QString demangled(const QByteArray &name)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. Names that
    // are not mangled give a non-zero status and are returned as they are.
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name.constData(), nullptr, nullptr, &status),
                                                      &std::free);
    return QString::fromLocal8Bit(status == 0 && plain ? plain.get() : name.constData());
}

// The symbol table of each module is read from its file once, on its first frame, and kept
// to the end of the process.
std::optional<QString> symbolName(HMODULE module, const QString &path, void *address)
{
    static std::mutex lock;
    static std::map<HMODULE, CoffSymbolTable> tables;
    // Held during the file read as well, so threads capturing at once neither corrupt the map nor
    // load a module twice. A file that cannot be opened gets an empty table and is not tried
    // again.
    const std::lock_guard guard(lock);
    auto table = tables.find(module);
    if (table == tables.end()) {
        QFile file(path);
        table = tables.emplace(module, file.open(QIODevice::ReadOnly) ? CoffSymbolTable::fromImage(file.readAll())
                                                                      : CoffSymbolTable()).first;
    }
    // A module handle is its load address, so the difference is the RVA the table is sorted by:
    // 0x140001234 in a module at 0x140000000 gives 0x1234.
    const std::optional<CoffSymbolTable::Match> match =
        table->second.functionAt(quint32(quintptr(address) - quintptr(module)));
    if (!match)
        return std::nullopt;
    return QStringLiteral("%1 + 0x%2").arg(demangled(match->name)).arg(match->offset, 0, 16);
}

QString describeFrame(void *address)
{
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module)
        == 0)
        return QStringLiteral("? [0x%1]").arg(quintptr(address), 0, 16);
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    const QString file = length > 0 ? QString::fromWCharArray(path.data(), int(length)) : QString();
    if (const std::optional<QString> name = symbolName(module, file, address))
        return *name;
    const QString moduleName = file.isEmpty() ? QStringLiteral("?") : file.section(QLatin1Char('\\'), -1);
    return QStringLiteral("%1 + 0x%2").arg(moduleName).arg(quintptr(address) - quintptr(module), 0, 16);
}

#else

QString describeFrame(void *address)
{
    Dl_info info{};
    // dladdr can succeed with only the module known, leaving the symbol name null. The zeroed info
    // keeps the file name null when the call fails, which yields "?".
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) {
        const QString module = info.dli_fname ? QString::fromLocal8Bit(info.dli_fname) : QStringLiteral("?");
        return QStringLiteral("%1 [0x%2]").arg(module).arg(quintptr(address), 0, 16);
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
    const QString name = QString::fromLocal8Bit(status == 0 && demangled ? demangled.get() : info.dli_sname);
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
    // With an interceptor at index 0, capture at 1 and skip 1, frames 1 and 2 are removed and the
    // interceptor's stays.
    while (own < frames.size() && !frames[own].contains(QLatin1String("CallStack::capture")))
        ++own;
    // Without a readable name for this function, its frame is taken to be the innermost.
    if (own == frames.size())
        own = 0;
    // The cap keeps a skip larger than the stack from reaching past the list's end.
    frames.remove(own, std::min(qsizetype(1 + skip), frames.size() - own));
#endif
    return frames;
}
