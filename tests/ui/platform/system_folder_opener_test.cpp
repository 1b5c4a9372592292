#include "ui/platform/system_folder_opener.h"

#include <QDesktopServices>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

/// Stands in for the desktop's file manager: QDesktopServices hands it every file URL.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void openUrl(const QUrl &url) { urls << url; }
};

#ifndef Q_OS_WIN
// On Windows the opener starts Explorer itself; elsewhere it asks the desktop, which a
// test can answer.
TEST(FolderOpenerTest, SystemOpenerAsksTheDesktopToShowTheFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");

    SystemFolderOpener opener;
    opener.open(folder.path());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.constFirst(), QUrl::fromLocalFile(folder.path()));
    EXPECT_EQ(recorder.urls.constFirst().toLocalFile(), folder.path());
}
#endif

} // namespace

#include "system_folder_opener_test.moc"
