#include "ui/features/admin/log_line_style.h"

#include <initializer_list>
#include <utility>

namespace {

bool containsAny(const QString &line, std::initializer_list<const char16_t *> markers)
{
    for (const char16_t *marker : markers) {
        if (line.contains(QString::fromUtf16(marker)))
            return true;
    }
    return false;
}

} // namespace

LogLineStyle::LogLineStyle(Theme theme)
    : m_theme(std::move(theme))
{
}

QColor LogLineStyle::color(const QString &line) const
{
    return color(level(line));
}

QColor LogLineStyle::color(LogLevel level) const
{
    switch (level) {
    case LogLevel::Error:
    case LogLevel::Fatal:
        return m_theme.logError;
    case LogLevel::Warning:
        return m_theme.logWarning;
    case LogLevel::Trace:
    case LogLevel::Debug:
        return m_theme.textMuted;
    case LogLevel::Info:
        break;
    }
    return m_theme.text;
}

LogLevel LogLineStyle::level(const QString &line)
{
    // A level shows either as a bracketed letter or as the symbol the log printer puts before
    // a message; the error symbols are tested first because a warning may quote an error.
    if (containsAny(line, {u"[E]", u"\u26D4", u"\u2717"}))
        return LogLevel::Error;
    if (containsAny(line, {u"[W]", u"\u26A0"}))
        return LogLevel::Warning;
    if (containsAny(line, {u"[D]", u"\U0001F41B"}))
        return LogLevel::Debug;
    return LogLevel::Info;
}
