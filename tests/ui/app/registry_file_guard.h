#pragma once

#include <QFile>
#include <QString>

#include <optional>

namespace app_testing {

/// Keeps the VDDS registry file as it was: on Windows every start of the real executable
/// registers itself in C:\Windows\vdds_mmi.ini, which all tests share; on Linux the file lies
/// in the test's own data directory and the guard has nothing to restore there.
class RegistryFileGuard
{
public:
    explicit RegistryFileGuard(QString path)
        : m_path(std::move(path))
    {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            m_before = file.readAll();
    }

    ~RegistryFileGuard()
    {
        if (!m_before) {
            QFile::remove(m_path);
            return;
        }
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(*m_before);
    }

    RegistryFileGuard(const RegistryFileGuard &) = delete;
    RegistryFileGuard &operator=(const RegistryFileGuard &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
    std::optional<QByteArray> m_before;
};

} // namespace app_testing
