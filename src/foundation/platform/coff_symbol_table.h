#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

/// The function symbols of a Windows executable's COFF symbol table, which MinGW's linker
/// leaves in the image unless it is stripped. Microsoft's DbgHelp reads program databases,
/// not these, so stack frames are named from here.
class CoffSymbolTable
{
public:
    struct Function
    {
        quint32 rva = 0; ///< relative to the image's base once loaded
        QByteArray name; ///< as the linker has it (mangled)
    };

    struct Match
    {
        QByteArray name;
        quint32 offset = 0; ///< from the function's start
    };

    /// Reads the table from the image file's bytes; empty when there is none or the bytes
    /// are not a PE image.
    static CoffSymbolTable fromImage(const QByteArray &image);

    /// The function that holds `rva`: the one starting last at or before it.
    std::optional<Match> functionAt(quint32 rva) const;

    bool isEmpty() const { return m_functions.empty(); }

private:
    std::vector<Function> m_functions; // by rva
};
