#pragma once

#include "foundation/errors/result.h"
#include "foundation/utils/ini_document.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

/// Reads and writes the INI dialect of the VDDS-media exchange files and of vdds_mmi.ini.
/// Files are ISO 8859-1, one byte per character. Reading drops comments (lines starting
/// with ";"), blank lines and everything before the first section header, and upper-cases
/// section names and keys (see upperCase); values are kept literally, only trimmed.
class IniParser
{
public:
    IniParser() = delete;

    /// The upper case of a section name or key as the dialect has it: that of
    /// QString::toUpper, except that a character whose upper case lies outside ISO 8859-1
    /// (ÿ, µ) stays as it is, so that every name read from a file can be written back.
    static QString upperCase(const QString &text);

    /// Reads and parses a file. A missing or unreadable file gives an Err whose message is
    /// the short failure text ("Cannot open file"); its cause is a
    /// std::filesystem::filesystem_error with the path and the system's text.
    /// The file is read on a worker thread.
    static QCoro::Task<Result<IniDocument>> readFile(QString path);

    /// Parses the text of a whole file; never fails.
    static IniDocument parse(const QString &text);

    /// Parses the bytes of a whole file, one ISO 8859-1 character per byte; never fails.
    static IniDocument parseBytes(const QByteArray &bytes);

    /// The file text of a document: "[SECTION]" and "KEY=value" lines ending in LF,
    /// sections separated by one CR LF line. Section names are upper-cased (see upperCase), keys are
    /// written as stored.
    static QString write(const IniDocument &document);

    /// The file bytes of a document (the text of `write` in ISO 8859-1). A character above
    /// U+00FF gives an Err without cause naming it and its offset.
    static Result<QByteArray> writeBytes(const IniDocument &document);

    /// Writes a document, creating the file or replacing it whole. A character above
    /// U+00FF gives an Err without cause before the file is touched; a failing write
    /// gives an Err as for readFile and leaves the old content in place.
    /// The file is written on a worker thread.
    static QCoro::Task<Result<void>> writeFile(QString path, IniDocument document);
};
