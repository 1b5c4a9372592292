#pragma once

#include "ui/platform/file_picker.h"

/// Picks a file with the platform's file dialog, opened window-modal and awaited: no nested
/// event loop runs while it is open.
class DialogFilePicker : public FilePicker
{
public:
    /// The dialog's file-type choices: one for the extensions (when there are any), first and
    /// chosen, then "Alle Dateien (*)", since a practice may have named a file otherwise.
    static QStringList nameFilters(const QStringList &extensions);

    QCoro::Task<std::optional<QString>> pickFile(QString title, QString initialDirectory, QStringList extensions,
                                                 QWidget *parent) override;
};
