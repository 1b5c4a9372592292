#pragma once

#include <QString>

/// Shows a folder to the user in the desktop's file manager. Screens hold this interface so
/// that tests can see what would be opened without starting a file manager.
class FolderOpener
{
public:
    virtual ~FolderOpener() = default;

    /// Asks the file manager to show `folder`; returns at once and reports no outcome.
    virtual void open(const QString &folder) = 0;
};
