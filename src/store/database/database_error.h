#pragma once

#include <QString>

#include <stdexcept>

/// A failed database statement or opening. The text is SQLite's message (or the reason
/// the statement never reached SQLite); the code is SQLite's extended result code.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message, int resultCode = 1 /* SQLITE_ERROR */)
        : std::runtime_error(message.toStdString())
        , m_resultCode(resultCode)
    {
    }

    /// SQLite's extended result code, e.g. SQLITE_CONSTRAINT_FOREIGNKEY.
    int resultCode() const { return m_resultCode; }

private:
    int m_resultCode;
};
