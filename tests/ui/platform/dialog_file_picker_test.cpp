/*
 * Drives the real file dialog from outside while a coroutine waits for its answer. pick() starts
 * the request and stores the result; the test finds the open dialog among the window's children,
 * checks how it was set up and then accepts or rejects it. The second test checks the name filters
 * alone, with no dialog.
 */
#include "ui/platform/dialog_file_picker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Outcome = std::optional<std::optional<QString>>;

// Fills the outcome once the picker has answered. An empty outer optional means still waiting, a
// filled outer with an empty inner one means cancelled, and both filled means a path. The
// directory is taken by value so that it lives in the coroutine; picker, parent and outcome are
// pointers and must outlive the wait.
QCoro::Task<> pick(DialogFilePicker *picker, QWidget *parent, QString initialDirectory, Outcome *outcome)
{
    QCoro::Task<std::optional<QString>> picking =
        picker->pickFile(QStringLiteral("Eingangspostfach"), initialDirectory, {QStringLiteral("sdx")}, parent);
    *outcome = co_await std::move(picking);
}

TEST(DialogFilePickerTest, OpensTheDialogOnTheWindowAndYieldsThePickOrNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sidexis.sdx"));
    // Opening for writing creates the file, and the temporary closes it at once; the dialog needs
    // an existing file to pick.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    QWidget window;
    // The parent handed over is a widget inside the window, as a real page would be. findChild
    // searches the whole tree below the window, so the dialog is found under either.
    auto *page = new QWidget(&window);
    window.show();
    DialogFilePicker picker;

    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "picked" : "cancelled");
        Outcome outcome;
        QCoro::Task<> picking = pick(&picker, page, dir.path(), &outcome);
        // The event loop runs on while the dialog is open: the call has returned.
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&window, &dialog] {
            dialog = window.findChild<QFileDialog *>();
            return dialog && dialog->isVisible();
        }, 5000));
        EXPECT_FALSE(outcome.has_value());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Eingangspostfach"));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList({QStringLiteral("*.sdx (*.sdx)"), QStringLiteral("Alle Dateien (*)")}));
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("*.sdx (*.sdx)"));
        if (accept) {
            dialog->selectFile(file);
            // What the dialog's "Open" button does.
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 5000));
        if (accept) {
            ASSERT_TRUE(outcome->has_value());
            // The first star takes off "answered", the second "a file was picked".
            EXPECT_EQ(QFileInfo(**outcome).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        } else {
            EXPECT_FALSE(outcome->has_value());
        }
        // The dialog goes once it is done.
        ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.findChild<QFileDialog *>(); }, 5000));
    }
}

TEST(DialogFilePickerTest, OffersTheExtensionsFirstAndAlwaysAllFiles)
{
    struct Case
    {
        QStringList extensions;
        QStringList filters;
    };
    // All extensions share one filter, so exe and bat are shown together. Without extensions no
    // empty filter appears, just the one for all files.
    const Case cases[] = {
        {{QStringLiteral("sdx")}, {QStringLiteral("*.sdx (*.sdx)"), QStringLiteral("Alle Dateien (*)")}},
        {{QStringLiteral("exe"), QStringLiteral("bat")},
         {QStringLiteral("*.exe *.bat (*.exe *.bat)"), QStringLiteral("Alle Dateien (*)")}},
        {{}, {QStringLiteral("Alle Dateien (*)")}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.extensions.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(DialogFilePicker::nameFilters(testCase.extensions), testCase.filters);
    }
}

} // namespace
