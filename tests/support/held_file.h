#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <QDir>

#include <windows.h>
#endif

namespace testing_support {

/// A file another program holds open for appending, as an imaging system holds its outbox.
/// On Windows the holder's share mode decides whether others may rename or delete the file
/// meanwhile (FILE_SHARE_DELETE); POSIX has no share modes, so there it is a plain open file.
class HeldFile
{
public:
    enum class Sharing { ReadWrite, ReadWriteDelete };

    HeldFile(const QString &path, Sharing sharing)
    {
#ifdef Q_OS_WIN
        DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        if (sharing == Sharing::ReadWriteDelete)
            share |= FILE_SHARE_DELETE;
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        m_handle = CreateFileW(native.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
#else
        Q_UNUSED(sharing);
        m_file.setFileName(path);
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
#endif
    }

    ~HeldFile() { close(); }

    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isOpen() const
    {
#ifdef Q_OS_WIN
        return m_handle != INVALID_HANDLE_VALUE;
#else
        return m_file.isOpen();
#endif
    }

    /// Appends through the open handle, wherever the file has been moved to meanwhile.
    bool append(const QByteArray &bytes)
    {
#ifdef Q_OS_WIN
        DWORD written = 0;
        return isOpen() && WriteFile(m_handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
            && written == DWORD(bytes.size());
#else
        return m_file.write(bytes) == bytes.size();
#endif
    }

    void close()
    {
#ifdef Q_OS_WIN
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
#else
        m_file.close();
#endif
    }

private:
#ifdef Q_OS_WIN
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    QFile m_file;
#endif
};

} // namespace testing_support
