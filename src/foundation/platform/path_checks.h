#pragma once

#include <QString>

#include <functional>

/// The file-system questions asked about an imaging system's paths, as values that a pool
/// thread can copy. `local()` asks the file system; tests answer them themselves (the
/// permission answers differ for root and on Windows).
class PathChecks
{
public:
    using Question = std::function<bool(const QString &path)>;

    PathChecks(Question isExecutableFile, Question isFolder, Question isWritableFolder);

    /// The file system's answers. On Windows "executable" follows the file name's extension,
    /// and a folder counts as writable unless it is read-only (NTFS rights are not looked up).
    static PathChecks local();

    /// An existing file (not a folder) that may be run.
    bool isExecutableFile(const QString &path) const { return m_isExecutableFile(path); }
    bool isFolder(const QString &path) const { return m_isFolder(path); }
    /// An existing folder in which files may be created.
    bool isWritableFolder(const QString &path) const { return m_isWritableFolder(path); }

private:
    Question m_isExecutableFile;
    Question m_isFolder;
    Question m_isWritableFolder;
};
