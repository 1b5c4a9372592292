/*
 * Turns a log file or a text into a bounded list of lines without line endings; a read failure
 * becomes a line of the result, so callers need no separate error path.
 */
#include "ui/features/admin/log_lines.h"

#include <QFile>

LogLines LogLines::read(const QString &file)
{
    if (!QFile::exists(file))
        return {};
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return failure(input.errorString());
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        return failure(input.errorString());
    return fromText(QString::fromUtf8(bytes));
}

LogLines LogLines::fromText(const QString &text)
{
    LogLines result;
    if (text.isEmpty())
        return result;
    // "a\nb\n" splits into "a", "b" and an empty rest, which is removed; a blank line before the
    // final break stays.
    result.lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        result.lines.removeLast();
    // A file written or edited on Windows may end its lines with CR LF.
    for (QString &line : result.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // With 502 lines the first 2 are removed and 500 remain; exactly 500 are left whole and not
    // marked truncated.
    if (result.lines.size() > MaxLines) {
        result.lines.remove(0, result.lines.size() - MaxLines);
        result.truncated = true;
    }
    return result;
}

LogLines LogLines::failure(const QString &reason)
{
    LogLines result;
    result.lines << QStringLiteral("Fehler beim Lesen: ") + reason;
    return result;
}
