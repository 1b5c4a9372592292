#pragma once

#include "foundation/errors/result.h"
#include "ui/features/settings/license_text.h"

#include <QList>
#include <QString>

/// The folder of licence texts that the build writes beside the executable: index.txt lists the
/// components, one a line, as file name, shown name and licence separated by tabs; each file
/// holds that component's copyright notes and licence texts (UTF-8).
class LicenseFolder
{
public:
    explicit LicenseFolder(QString path);

    /// Where a program's licence folder lies: `licenses` beside the executable.
    static QString besideExecutable(const QString &executableDir);

    const QString &path() const { return m_path; }

    /// The components in the order of the index, each with its text. Fails when the index is
    /// missing, empty or malformed, or a text it names cannot be read. Reads from disk: run it
    /// off the window thread.
    Result<QList<LicenseText>> read() const;

private:
    QString m_path;
};
