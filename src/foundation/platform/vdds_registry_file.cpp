#include "foundation/platform/vdds_registry_file.h"

#include "foundation/platform/data_layout.h"

QString VddsRegistryFile::path(const DataLayout &layout)
{
#ifdef Q_OS_WIN
    // Fixed by the VDDS-media convention, whatever drive Windows is installed on.
    Q_UNUSED(layout);
    return QStringLiteral("C:\\Windows\\vdds_mmi.ini");
#else
    return QDir(layout.root()).filePath(QStringLiteral("vdds_mmi.ini"));
#endif
}
