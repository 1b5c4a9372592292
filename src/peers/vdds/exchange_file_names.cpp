/*
 * Hands out exchange file paths by counting the users of each case-folded path; what is on the
 * disk plays no part.
 */
#include "peers/vdds/exchange_file_names.h"

#include <QFileInfo>

QString ExchangeFileNames::take(const QString &wanted)
{
    QString path = wanted;
    const QFileInfo info(wanted);
    // For "C:/x/a.INI" the stem is "C:/x/a" and the suffix ".INI", so a second taker gets
    // "C:/x/a_2.INI".
    const QString stem = wanted.left(wanted.size() - info.fileName().size()) + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int number = 2; inUse(path); ++number)
        path = stem + QLatin1Char('_') + QString::number(number) + suffix;
    hold(path);
    return path;
}

void ExchangeFileNames::hold(const QString &path)
{
    ++m_users[_key(path)];
}

void ExchangeFileNames::release(const QString &path)
{
    const auto found = m_users.find(_key(path));
    if (found == m_users.end())
        return;
    if (--*found <= 0)
        m_users.erase(found);
}

bool ExchangeFileNames::inUse(const QString &path) const
{
    return m_users.contains(_key(path));
}
