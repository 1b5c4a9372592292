#include "ui/app/app_icon.h"

#include <QDir>

QIcon AppIcon::build()
{
    // The build names each image after its size; which sizes exist is decided there alone.
    const QDir folder(QStringLiteral(":/icons/app"));
    QIcon icon;
    for (const QString &name : folder.entryList({QStringLiteral("velmora-*.png")}, QDir::Files))
        icon.addFile(folder.filePath(name));
    return icon;
}
