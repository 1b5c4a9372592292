#pragma once

#include <QString>

#include <optional>

/// The single row of the `settings` table (id 1). Fields in column order.
struct Setting
{
    int id = 1;
    std::optional<QString> bezeichnung{};
    int searchDayOffset = 30;
    std::optional<QString> scanoraInterface{};
    std::optional<QString> stationName{};
    std::optional<QString> apiKey{};
    /// NULL means the default port 19812.
    std::optional<int> apiPort{};

    friend bool operator==(const Setting &, const Setting &) = default;
};

size_t qHash(const Setting &setting, size_t seed = 0);
