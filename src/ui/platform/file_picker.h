#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

/// Lets the user pick one existing file. Screens hold this interface so that tests answer in
/// place of a dialog; the window's event loop keeps running while the user chooses.
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    /// The full path of the picked file; none when the user cancels. `initialDirectory` may be
    /// empty (the picker's own default); `extensions` ("sdx") limit the choice, none allows
    /// any file. `parent` is a widget of the window the picker belongs to.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QString initialDirectory,
                                                         QStringList extensions, QWidget *parent) = 0;
};
