/*
 * Reads a tab-separated index and the text files it names into one list, all or nothing: the first
 * failure ends the read, and its error goes to the caller. The index comes first; its lines are
 * then taken in order, each one checked before its file is opened. Nothing is cached, so a
 * repeated read goes to the disk again.
 */
#include "ui/features/settings/license_folder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

const char *const IndexName = "index.txt";

Result<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString())));
    // The files are written with Windows line ends, for Notepad.
    return Ok(QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r')));
}

// A name from the index stays inside the folder.
bool isPlainFileName(const QString &name)
{
    // The colon is refused as well, since "C:x.txt" has no slash and yet names a drive on Windows.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

} // namespace

LicenseFolder::LicenseFolder(QString path)
    : m_path(std::move(path))
{
}

QString LicenseFolder::besideExecutable(const QString &executableDir)
{
    return QDir(executableDir).filePath(QStringLiteral("licenses"));
}

Result<QList<LicenseText>> LicenseFolder::read() const
{
    // QDir takes an empty path as the current directory, so without this check an index.txt lying
    // there would be read.
    if (m_path.isEmpty())
        return Err(AppError(QStringLiteral("No licence folder is known")));
    const QDir dir(m_path);
    const QString indexPath = dir.filePath(QString::fromLatin1(IndexName));
    const Result<QString> index = readText(indexPath);
    if (index.isErr())
        return Err(index.error());

    QList<LicenseText> texts;
    const QStringList lines = index.value().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        // The split works on the untrimmed line, so a trailing tab still yields a third, empty
        // field: a missing licence is accepted, a missing name is not.
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        if (fields.size() != 3 || !isPlainFileName(fields[0]) || fields[1].trimmed().isEmpty()) {
            // Blank lines are counted too, so the number matches what an editor shows.
            return Err(AppError(QStringLiteral("%1, line %2: expected a file name, a name and a licence, separated by tabs")
                                    .arg(QDir::toNativeSeparators(indexPath))
                                    .arg(i + 1)));
        }
        Result<QString> text = readText(dir.filePath(fields[0]));
        if (text.isErr())
            return Err(text.error());
        texts.append(LicenseText{fields[1].trimmed(), fields[2].trimmed(), std::move(text).value()});
    }
    if (texts.isEmpty())
        return Err(AppError(QStringLiteral("%1 names no component").arg(QDir::toNativeSeparators(indexPath))));
    return Ok(std::move(texts));
}
