#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

/// `velmora --register-vdds`: writes the program's registration into the VDDS-media registry
/// and ends, without the window, the order store or the API. The installer runs it with its
/// administrator rights, so that a normal user's start finds the registration in place.
class RegisterVddsCommand
{
public:
    using LineWriter = std::function<void(const QString &line)>;

    RegisterVddsCommand() = delete;

    /// The exit code: 0 when the registry file holds the registration afterwards (written now
    /// or found complete; one line on `out`), 1 when it could not be read or written (one line
    /// naming the file and the failure on `err`).
    static QCoro::Task<int> run(QString registryFile, LineWriter out, LineWriter err);
};
