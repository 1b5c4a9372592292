#pragma once

#include <QString>

/// Says in a German sentence why the start-up failed, for the splash view, from the failing
/// step's technical text: the order store used by another program, the data folder that
/// cannot be created or written, the order store that cannot be opened or is damaged, the log
/// that cannot be opened, or a general sentence for anything else.
class StartupFailureReason
{
public:
    static QString sentence(const QString &failure);
};
