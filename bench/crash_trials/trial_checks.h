#pragma once

#include "trial_setup.h"

#include <QHash>
#include <QString>
#include <QStringList>

/// The checks of a trial's end state, when every order is ready and Velmora has stopped:
/// the order store against what the imaging system's stand-in sent, the image store and
/// the temp folder. Each returns the violations found (empty when all holds).
class TrialChecks
{
public:
    TrialChecks(TrialSetup setup, QString dataDirectory);

    /// Orders whose submission was answered: each is ready, with the images it should have.
    QStringList orders(const QStringList &accepted);
    /// Sidexis: per patient number, one image row per M message the stand-in wrote
    /// (`sent` maps a patient number to the image file names it reported).
    QStringList sidexisImages(const QHash<QString, QStringList> &sent);
    /// Every stored path names a whole file, equal to what the imaging system exported;
    /// the image store holds no unfinished copy and no file that no row names.
    QStringList imageStore();
    /// The temp folder holds nothing but the stand-in's own traces.
    QStringList tempFolder();

    /// Unfinished copies in the image store (after a start there must be none).
    static QStringList unfinishedCopies(const QString &dataDirectory);

private:
    /// The file the imaging system exported for an image row.
    QString _exportedFile(const QString &mmoid) const;

    TrialSetup m_setup;
    QString m_data;
};
