#pragma once

#include "ui/platform/file_picker.h"
#include "ui/platform/folder_opener.h"
#include "ui/platform/url_opener.h"
#include "support/offline_updater.h"

namespace testing_support {

/// Opens no folder.
class NoFolderOpener : public FolderOpener
{
public:
    void open(const QString &) override {}
};

/// Opens no browser.
class NoUrlOpener : public UrlOpener
{
public:
    void open(const QUrl &) override {}
};

/// A file picker the user always cancels.
class NoFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QString, QStringList, QWidget *) override
    {
        co_return std::nullopt;
    }
};

} // namespace testing_support
