/*
 * Holds the page number, signalling only real changes.
 */
#include "ui/app/navigation_index.h"

void NavigationIndex::setValue(int value)
{
    if (value == m_value)
        return;
    // Stored before emitting, so slots calling value() see it.
    m_value = value;
    Q_EMIT changed(value);
}
