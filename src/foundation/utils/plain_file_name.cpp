/*
 * Tells whether a name can stand for a single directory entry; both slashes and the colon are
 * refused on every platform.
 */
#include "foundation/utils/plain_file_name.h"

#include <QDir>

bool PlainFileName::accepts(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || QDir::isAbsolutePath(name))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}
