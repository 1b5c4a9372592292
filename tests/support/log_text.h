#pragma once

#include "foundation/log/log_service.h"

#include <QFile>
#include <QString>

namespace testing_support {

/// Everything the process-wide log has written so far; empty when it has no file.
inline QString logText()
{
    LogService::flush();
    QFile file(LogService::logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace testing_support
