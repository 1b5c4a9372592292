/*
 * Moves INI documents between text, ISO 8859-1 bytes and disk, with the disk work kept in two
 * helpers that run on a worker thread. Reading goes from readFile through readAll to parseBytes
 * and parse; writing goes from writeFile through writeBytes, which calls write, to writeAll. The
 * helpers report through a FileOutcome, which the coroutines turn into an AppError. Calls share no
 * state, so parsing and formatting can also be used without a file.
 */
#include "foundation/utils/ini_parser.h"

#include "foundation/platform/shared_file_open.h"

#include <QCoroFuture>
#include <QFile>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// An empty failure means success, and the coroutines test nothing else, so a failing path must set
// it. An empty bytes is no sign of failure, as an empty file gives the same.
struct FileOutcome
{
    QByteArray bytes;
    QString failure;
    QString systemText;
};

// QFile reports the system's reason only as text, so the error code is the generic one.
AppError fileSystemError(const QString &path, const FileOutcome &outcome)
{
    const std::string text = (outcome.failure + QLatin1String(": ") + outcome.systemText).toStdString();
    return AppError(outcome.failure, std::nullopt,
                    std::make_exception_ptr(std::filesystem::filesystem_error(
                        text, std::filesystem::path(path.toStdU16String()),
                        std::make_error_code(std::errc::io_error))),
                    StackTrace::current());
}

// The peer may replace the file at any moment (exchange files, vdds_mmi.ini), so it is read
// without keeping the peer from doing so.
FileOutcome readAll(const QString &path)
{
    QFile file;
    if (const Result<void> opened = SharedFileOpen::forReading(file, path); opened.isErr())
        return {{}, QStringLiteral("Cannot open file"), opened.error().message()};
    FileOutcome outcome;
    outcome.bytes = file.readAll();
    // readAll has no error result of its own and may return only part of the file, so the device's
    // error state decides and partial bytes are dropped.
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("Cannot read file"), file.errorString()};
    return outcome;
}

// QSaveFile writes beside the target and renames, so readers never see half a file.
// Where only the file itself is writable (vdds_mmi.ini in the Windows directory) it
// falls back to writing the file in place.
FileOutcome writeAll(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return {{}, QStringLiteral("Cannot open file"), file.errorString()};
    if (file.write(bytes) != bytes.size()) {
        // Copied before cancelWriting, so that the reported text is that of the failed write.
        const QString systemText = file.errorString();
        file.cancelWriting();
        return {{}, QStringLiteral("Cannot write file"), systemText};
    }
    // Buffered bytes may reach the disk only here, and the rename happens here too, so a write
    // that succeeded can still fail now.
    if (!file.commit())
        return {{}, QStringLiteral("Cannot write file"), file.errorString()};
    return {};
}

bool isLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

std::optional<qsizetype> firstNonLatin1(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() > 0xFF)
            return i;
    }
    return std::nullopt;
}

} // namespace

// The path is taken by value because the coroutine still needs it after suspending, when a
// caller's string might be gone.
QCoro::Task<Result<IniDocument>> IniParser::readFile(QString path)
{
    const FileOutcome outcome = co_await QtConcurrent::run(readAll, path);
    if (!outcome.failure.isEmpty())
        co_return Err(fileSystemError(path, outcome));
    co_return Ok(parseBytes(outcome.bytes));
}

IniDocument IniParser::parseBytes(const QByteArray &bytes)
{
    return parse(QString::fromLatin1(bytes));
}

QString IniParser::upperCase(const QString &text)
{
    QString upper = text.toUpper();
    // The plain result stands if it fits Latin-1, or if the input did not fit to begin with.
    // Otherwise some character left the range: "aÿ" becomes "A" and U+0178, and the loop below
    // gives "Aÿ" instead.
    if (isLatin1(upper) || !isLatin1(text))
        return upper;
    // One character at a time, so that ß still becomes SS.
    upper.clear();
    for (const QChar c : text) {
        const QString character = QString(c).toUpper();
        upper += isLatin1(character) ? character : QString(c);
    }
    return upper;
}

IniDocument IniParser::parse(const QString &text)
{
    IniDocument document;
    std::optional<QString> currentSection;

    qsizetype lineStart = 0;
    // A text ending in a line break gets one last empty line, which is skipped. After the final
    // line lineStart is size + 1, which ends the loop.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text.at(lineEnd) != QLatin1Char('\r') && text.at(lineEnd) != QLatin1Char('\n'))
            ++lineEnd;
        const QString line = text.sliced(lineStart, lineEnd - lineStart).trimmed();

        lineStart = lineEnd + 1;
        // CR LF counts as one line break, and a lone CR or a lone LF ends a line as well.
        if (lineEnd < text.size() && text.at(lineEnd) == QLatin1Char('\r') && lineStart < text.size()
            && text.at(lineStart) == QLatin1Char('\n'))
            ++lineStart;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A line with both brackets has at least two characters, so the length cannot be
            // negative. "[]" opens a section with an empty name.
            currentSection = upperCase(line.sliced(1, line.size() - 2).trimmed());
            // Added at once so that a section without keys is kept; a repeated header continues
            // the section already there.
            document.addSection(*currentSection);
            continue;
        }
        // Only the first "=" splits, so "a=b=c" gives key "A" and value "b=c". A line without "="
        // or with nothing before it is skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!currentSection || equals <= 0)
            continue;
        // A key repeated in its section keeps its first place and takes the last value.
        document.setValue(*currentSection, upperCase(line.first(equals).trimmed()), line.sliced(equals + 1).trimmed());
    }
    return document;
}

QString IniParser::write(const IniDocument &document)
{
    QString text;
    bool first = true;
    for (const QString &section : document.sectionNames()) {
        if (!first)
            text += QLatin1String("\r\n");
        first = false;
        text += QLatin1Char('[') + upperCase(section) + QLatin1String("]\n");
        for (const auto &[key, value] : document.entries(section))
            text += key + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    return text;
}

Result<QByteArray> IniParser::writeBytes(const IniDocument &document)
{
    const QString text = write(document);
    // Checked first because toLatin1 would replace such characters without reporting it. The
    // offset counts from the start of the whole text: "[A]\nX=€" fails with U+20AC at offset 6.
    if (const std::optional<qsizetype> position = firstNonLatin1(text)) {
        const QString codePoint =
            QStringLiteral("%1").arg(text.at(*position).unicode(), 4, 16, QLatin1Char('0')).toUpper();
        return Err(AppError(QStringLiteral("Cannot encode INI text as ISO 8859-1: character U+%1 at offset %2")
                                .arg(codePoint)
                                .arg(*position),
                            std::nullopt, nullptr, StackTrace::current()));
    }
    return Ok(text.toLatin1());
}

QCoro::Task<Result<void>> IniParser::writeFile(QString path, IniDocument document)
{
    Result<QByteArray> bytes = writeBytes(document);
    if (bytes.isErr())
        co_return Err(bytes.error());
    const FileOutcome outcome = co_await QtConcurrent::run(writeAll, path, std::move(bytes).value());
    if (!outcome.failure.isEmpty())
        co_return Err(fileSystemError(path, outcome));
    co_return Ok();
}
