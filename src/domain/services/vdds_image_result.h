#pragma once

#include <QString>

/// One image exported by an MMOEXPORT exchange: the imaging system's image identifier and
/// the path of the file it wrote.
struct VddsImageResult
{
    QString mmoid{};
    QString path{};

    friend bool operator==(const VddsImageResult &, const VddsImageResult &) = default;
};
