#pragma once

#include <QString>

/// A count as the window shows it: in the German form, thousands grouped with a point
/// ("2.043"), whatever locale the workstation runs with.
class GermanNumber
{
public:
    GermanNumber() = delete;

    static QString format(qint64 count);
};
