/*
 * Keeps three interchangeable predicates and supplies the set that asks the disk. Those lambdas
 * capture nothing and build a new QFileInfo for each question, so copies share no state.
 */
#include "foundation/platform/path_checks.h"

#include <QFileInfo>

PathChecks::PathChecks(Question isExecutableFile, Question isFolder, Question isWritableFolder)
    : m_isExecutableFile(std::move(isExecutableFile))
    , m_isFolder(std::move(isFolder))
    , m_isWritableFolder(std::move(isWritableFolder))
{
}

PathChecks PathChecks::local()
{
    return PathChecks(
        [](const QString &path) {
            const QFileInfo info(path);
            // On Unix a searchable folder counts as executable too, so isFile() has to rule it
            // out.
            return info.isFile() && info.isExecutable();
        },
        [](const QString &path) { return QFileInfo(path).isDir(); },
        [](const QString &path) {
            const QFileInfo info(path);
            return info.isDir() && info.isWritable();
        });
}
