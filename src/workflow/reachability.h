#pragma once

#include <QDateTime>
#include <QString>

/// Whether an imaging system can be reached now: its exchange programs or mailbox folders
/// are there. An unreachable one says since when (the first check that found it so) and why.
struct Reachability
{
    bool reachable = true;
    QDateTime since{};
    /// "Programm fehlt: …", "Postfachordner fehlt: …", "Postfachordner nicht beschreibbar: …".
    QString reason{};

    friend bool operator==(const Reachability &, const Reachability &) = default;
};
