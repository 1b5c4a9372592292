/*
 * Turns a count into text with a fixed German locale, independent of the system's.
 */
#include "ui/widgets/german_number.h"

#include <QLocale>

QString GermanNumber::format(qint64 count)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(count);
}
