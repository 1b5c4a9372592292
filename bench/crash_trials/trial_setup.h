#pragma once

#include <QString>

#include <chrono>

/// What all trials of a run share.
struct TrialSetup
{
    enum class Road {
        Vdds,
        Sidexis,
    };

    Road road = Road::Vdds;
    QString velmora;
    QString fakeBvs;
    QString sidexisSim;
    /// XDG_DATA_HOME of the template data directory (DataTemplate).
    QString templateHome;
    /// Where each trial's throwaway XDG_DATA_HOME is made.
    QString workFolder;
    int orders = 3;
    int imagesPerOrder = 2;
    /// Each trial kills between 1 and this many times.
    int maxKills = 2;
    /// Range of a kill at a fixed delay after the start.
    std::chrono::milliseconds delayMin{0};
    std::chrono::milliseconds delayMax{7000};
    /// Largest delay of a kill after the first sign of work.
    std::chrono::milliseconds windowMax{500};
    /// How long the VDDS stand-in's exchange program runs.
    int exchangeRunMs = 150;
    /// How long a start may take until every order is ready.
    std::chrono::seconds readyTimeout{120};
    bool keepFailed = false;
    bool keepAll = false;
};

inline QString roadName(TrialSetup::Road road)
{
    return road == TrialSetup::Road::Vdds ? QStringLiteral("vdds") : QStringLiteral("sidexis");
}
