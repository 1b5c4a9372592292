/*
 * Decides whether a file may be taken and gives the reason when it may not. The tests on the entry
 * itself come first, and the place is compared last, with both sides brought to one form by the
 * same helper.
 */
#include "foundation/platform/foreign_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

/// The path's real location (links resolved), compared as the file system does.
QString comparable(const QString &path)
{
    QString real = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, such as a folder not created
    // yet; the cleaned absolute path stands in.
    if (real.isEmpty())
        real = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    real = real.toLower();
#endif
    return real;
}

// `path` must already have gone through comparable(); only the directory is converted here.
bool isInside(const QString &path, const QString &directory)
{
    const QString folder = comparable(directory);
    // The added slash keeps /data/app2 from counting as inside /data/app.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

ForeignFile::ForeignFile(QString protectedDirectory, QString exchangeDirectory)
    : m_protectedDirectory(std::move(protectedDirectory))
    , m_exchangeDirectory(std::move(exchangeDirectory))
{
}

std::optional<QString> ForeignFile::refusal(const QString &path) const
{
    const QFileInfo entry(path);
    // Comes before exists(), which follows links: a dangling link would otherwise pass as a
    // missing file.
    if (entry.isSymLink() || entry.isJunction())
        return QStringLiteral("a symbolic link");
    if (!entry.exists())
        return std::nullopt;
    if (entry.isDir())
        return QStringLiteral("a directory");
    if (!entry.isFile())
        return QStringLiteral("not a regular file");
    if (!m_protectedDirectory.isEmpty()) {
        const QString real = comparable(path);
        if (isInside(real, m_protectedDirectory)
            && (m_exchangeDirectory.isEmpty() || !isInside(real, m_exchangeDirectory)))
            return QStringLiteral("inside Velmora's data directory");
    }
    return std::nullopt;
}
