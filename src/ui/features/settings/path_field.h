#pragma once

#include "foundation/platform/blocking_io.h"
#include "ui/features/settings/path_check.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>

class FilePicker;
class QLabel;
class QLineEdit;
class QToolButton;

/// A labelled path entry: the text box, a button that picks the file with the platform's
/// picker, and a mark after it while the text is not empty: a check when a file exists at
/// the path, an error mark when none does (a folder counts as none).
class PathField : public QWidget
{
    Q_OBJECT

public:
    /// `extensions` ("sdx") limit the picker; none allows any file.
    PathField(const QString &label, const QString &placeholder, QStringList extensions, FilePicker &picker,
              BlockingIo io = BlockingIo(), std::chrono::milliseconds debounce = PathCheck::DefaultDebounce,
              QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }
    /// The mark after the browse button; hidden while the status is unknown.
    QLabel *statusMark() const { return m_mark; }
    PathCheck::Status status() const { return m_check->status(); }

Q_SIGNALS:
    void textChanged(const QString &text);
    void statusChanged(PathCheck::Status status);

private:
    QCoro::Task<> _browse();
    /// The folder of the path in the box when that folder exists; empty otherwise.
    static QCoro::Task<QString> _initialDir(BlockingIo io, QString path);
    void _showStatus(PathCheck::Status status);

    QString m_label;
    QStringList m_extensions;
    FilePicker &m_picker;
    BlockingIo m_io;
    QLineEdit *m_edit;
    QToolButton *m_browse;
    QLabel *m_mark;
    PathCheck *m_check;
    bool m_browsing = false;
};
