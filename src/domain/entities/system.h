#pragma once

#include <QString>

#include <optional>

/// One row of the `systems` table: an imaging system orders can be sent to.
/// Fields in column order.
struct System
{
    QString pkUuid{};
    QString bvs{};
    QString name{};
    std::optional<QString> patdatimport{};
    std::optional<QString> mmoinfexport{};
    std::optional<QString> mmoexport{};
    std::optional<QString> mmoexportOs{};
    std::optional<QString> bvsInterface{};
    bool hidden = false;

    friend bool operator==(const System &, const System &) = default;
};

size_t qHash(const System &system, size_t seed = 0);
