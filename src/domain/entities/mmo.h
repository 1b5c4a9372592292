#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// One row of the `mmos` table: an image an imaging system reported for an order.
/// Fields in column order.
struct Mmo
{
    QString pkUuid{};
    QString patientUuid{};
    std::optional<QString> mmoid{};
    std::optional<QDateTime> datum{};
    std::optional<QString> zeit{};
    std::optional<QString> type{};
    std::optional<QString> comment{};
    std::optional<QString> teeth{};
    std::optional<QString> ext{};
    std::optional<int> typenr{};
    std::optional<QString> filePath{};
    std::optional<QString> xraycomment{};
    std::optional<double> xrayms{};
    std::optional<double> xraycurrent{};
    std::optional<double> xrayvoltage{};
    /// When the image's bytes were last handed to the PVS; none while they never were.
    std::optional<QDateTime> servedAt{};

    friend bool operator==(const Mmo &, const Mmo &) = default;
};

size_t qHash(const Mmo &mmo, size_t seed = 0);
