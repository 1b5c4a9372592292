#include "ui/platform/dialog_file_picker.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

QStringList DialogFilePicker::nameFilters(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    QStringList filters;
    if (!patterns.isEmpty())
        filters.append(QStringLiteral("%1 (%2)").arg(patterns.join(QLatin1Char(' ')), patterns.join(QLatin1Char(' '))));
    filters.append(QStringLiteral("Alle Dateien (*)"));
    return filters;
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(QString title, QString initialDirectory,
                                                               QStringList extensions, QWidget *parent)
{
    // The dialog belongs to the top-level window, not to the page that asked: a window-modal
    // dialog keeps the user on that page, and the window outlives every page.
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr, title, initialDirectory);
    dialog->setNameFilters(nameFilters(extensions));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int outcome = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList picked = dialog->selectedFiles();
    dialog->deleteLater();
    if (outcome != QDialog::Accepted || picked.isEmpty())
        co_return std::nullopt;
    co_return picked.first();
}
