#pragma once

#include "ui/features/admin/log_record.h"

#include <QList>
#include <QStringList>

/// Groups the lines of the log file into its entries. The log writes each entry as a box:
/// a top border, the failure's text and its stack frames when there are any (each block
/// closed by a dashed line), the time line, a dashed line, the message lines led by the
/// level's symbol, a bottom border. Lines before the first box of what was read are the end
/// of an entry that began earlier (a cut record); a line outside any box (an older format,
/// an edited file) is an entry of its own, its level taken from the markers it holds.
class LogRecordParser
{
public:
    static QList<LogRecord> parse(const QStringList &lines);
};
