#pragma once

#include <QHash>
#include <QString>

/// The exchange file paths in use: by an exchange that runs, and by an exchange program that
/// was not waited for any more and may still write its file. Two patids can give the same
/// file name ("a/b" and "a_b"), and a PVS that repeats a slow request sends the same one
/// twice: a path in use is never handed out again, so no exchange reads another's reply.
class ExchangeFileNames
{
public:
    /// `wanted`, or, while that is in use, the first free of "{name}_2.INI", "{name}_3.INI", …
    /// beside it; the path returned is in use until it is released as often as it was taken.
    QString take(const QString &wanted);
    /// One more user of a path already taken.
    void hold(const QString &path);
    void release(const QString &path);
    bool inUse(const QString &path) const;

private:
    /// Windows file names do not tell case apart.
    static QString _key(const QString &path) { return path.toCaseFolded(); }

    QHash<QString, int> m_users;
};
