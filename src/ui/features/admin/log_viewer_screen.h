#pragma once

#include "ui/widgets/theme.h"
#include "ui/features/admin/log_lines.h"
#include "ui/features/admin/log_record_filter.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

class FolderOpener;
class IconLabelButton;
class LogRecordsModel;
class PageBody;
class ProgressRing;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

/// The page that shows the newest lines of the application log as its entries, one row each
/// (time, level icon, message) with the failure and its stack folded under it, the newest
/// at the bottom. Staff narrow the list by level and by a search, and copy the selected
/// entries as the file holds them. It reads the file when it is built and when
/// "Aktualisieren" is clicked; it does not follow the file while it is open.
class LogViewerScreen : public QWidget
{
    Q_OBJECT

public:
    LogViewerScreen(QString logFile, FolderOpener &folderOpener, QWidget *parent = nullptr);

    bool isLoading() const;
    IconLabelButton *refreshButton() const;
    IconLabelButton *openFolderButton() const;
    IconLabelButton *copyButton() const { return m_copyButton; }
    QPushButton *levelButton(LogRecordFilter::Group group) const;
    QLineEdit *searchField() const { return m_search; }
    ProgressRing *progressRing() const;
    QLabel *emptyLabel() const;
    QLabel *truncatedNotice() const;
    QTreeView *entriesView() const { return m_entries; }
    LogRecordsModel *model() const { return m_model; }

public Q_SLOTS:
    /// Reads the file again, as "Aktualisieren" does (F5).
    void reload() { _reload(); }

Q_SIGNALS:
    /// A load finished and its outcome is on screen.
    void loaded();

private:
    QWidget *_buildToolRow();
    void _reload();
    QCoro::Task<> _load();
    void _setLoading(bool loading);
    void _show(const LogLines &content);
    void _filterChanged();
    void _selectionChanged();
    void _copySelected();
    void _keepNewestEntryInView(int maximum);

    QString m_logFile;
    FolderOpener &m_folderOpener;
    Theme m_theme;
    bool m_loading = false;
    /// Whether the view showed its last row; a resize or new content then keeps it there.
    bool m_atEnd = true;
    IconLabelButton *m_refreshButton;
    IconLabelButton *m_openFolderButton;
    IconLabelButton *m_copyButton = nullptr;
    QPushButton *m_levelButtons[4] = {};
    QLineEdit *m_search = nullptr;
    QWidget *m_linesPage;
    PageBody *m_body;
    QLabel *m_truncatedNotice;
    LogRecordsModel *m_model;
    QTreeView *m_entries;
};
