#pragma once

#include <QString>

#include <optional>

/// One image (multimedia object) as an imaging system lists it in the [MMO{i}] section of
/// a PATDATIMPORT or MMOINFEXPORT reply. Texts are taken as written; the numbers are none
/// when their key is missing, empty or not a number.
struct VddsMmoInfo
{
    QString mmoid{};
    /// Lower case; "dcm" when the reply names none.
    QString ext = QStringLiteral("dcm");
    std::optional<QString> date{};
    std::optional<QString> time{};
    std::optional<QString> type{};
    std::optional<int> typenr{};
    std::optional<QString> comment{};
    std::optional<QString> teeth{};
    std::optional<QString> xraycomment{};
    std::optional<double> xrayms{};
    std::optional<double> xraycurrent{};
    std::optional<double> xrayvoltage{};

    friend bool operator==(const VddsMmoInfo &, const VddsMmoInfo &) = default;
};
