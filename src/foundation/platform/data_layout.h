#pragma once

#include <QDir>
#include <QString>

/// The fixed layout of the application data directory: every file the program keeps
/// lies below it.
class DataLayout
{
public:
    explicit DataLayout(QString root)
        : m_root(std::move(root))
    {
    }

    const QString &root() const { return m_root; }
    QString databaseFile() const { return path(QStringLiteral("lumora4.db")); }
    QString logsDirectory() const { return path(QStringLiteral("logs")); }
    QString logFile() const { return QDir(logsDirectory()).filePath(QStringLiteral("lumora4.log")); }
    QString tempDirectory() const { return path(QStringLiteral("temp")); }
    QString imageStoreDirectory() const { return path(QStringLiteral("images")); }

private:
    QString path(const QString &name) const { return QDir(m_root).filePath(name); }

    QString m_root;
};
