/*
 * Holds an order row as a plain value that can be copied, compared and hashed.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

/// One row of the `patients` table: an X-ray order. Fields in column order.
struct Patient
{
    QString pkUuid{};
    // The stored text, such as "DONE"; `tryFromSqlValue` turns it into a PatientState.
    QString state{};
    // Equals the `bvs` of the order's system, by which a removed system's orders are found.
    QString bvs{};
    QString patid{};
    QString lastname{};
    QString firstname{};
    std::optional<QDateTime> date{};
    std::optional<QString> errortext{};
    std::optional<QDateTime> birthday{};
    std::optional<QString> hinweis{};
    std::optional<QString> sex{};
    bool pregnancy = false;
    std::optional<QString> imagetype{};
    bool hidden = false;
    std::optional<QString> client{};
    std::optional<QString> doctor{};
    std::optional<int> makemmos{};
    std::optional<QDateTime> createdAt{};
    std::optional<QByteArray> portrait{};

    friend bool operator==(const Patient &, const Patient &) = default;
};

size_t qHash(const Patient &patient, size_t seed = 0);
