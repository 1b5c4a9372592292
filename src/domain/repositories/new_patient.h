#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

/// The fields of an order as received from the practice-management system, for
/// IPatientRepository::create. The first five are required; `birthday` may be NULL.
struct NewPatient
{
    QString bvs{};
    QString patid{};
    QString lastname{};
    QString firstname{};
    std::optional<QDateTime> birthday{};

    std::optional<QDateTime> date{};
    std::optional<QString> sex{};
    std::optional<QString> doctor{};
    std::optional<QString> client{};
    std::optional<QString> hinweis{};
    std::optional<QString> imagetype{};
    std::optional<int> makemmos{};
    std::optional<QByteArray> portrait{};
    /// false when not given
    bool pregnancy = false;
    /// false when not given
    bool hidden = false;

    friend bool operator==(const NewPatient &, const NewPatient &) = default;
};
