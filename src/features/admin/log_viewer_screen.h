#pragma once

#include "core/widgets/theme.h"
#include "features/admin/log_line_style.h"
#include "features/admin/log_lines.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

class FolderOpener;
class IconLabelButton;
class PageBody;
class ProgressRing;
class QLabel;
class QTextEdit;

/// The page that shows the newest lines of the application log, coloured by level, with the
/// newest at the bottom. It reads the file when it is built and when "Aktualisieren" is
/// clicked; it does not follow the file while it is open.
class LogViewerScreen : public QWidget
{
    Q_OBJECT

public:
    LogViewerScreen(QString logFile, FolderOpener &folderOpener, QWidget *parent = nullptr);

    bool isLoading() const;
    IconLabelButton *refreshButton() const;
    IconLabelButton *openFolderButton() const;
    ProgressRing *progressRing() const;
    QLabel *emptyLabel() const;
    QLabel *truncatedNotice() const;
    QTextEdit *linesView() const;

public Q_SLOTS:
    /// Reads the file again, as "Aktualisieren" does (F5).
    void reload() { _reload(); }

Q_SIGNALS:
    /// A load finished and its outcome is on screen.
    void loaded();

private:
    void _reload();
    QCoro::Task<> _load();
    void _setLoading(bool loading);
    void _show(const LogLines &content);
    void _keepNewestLineInView(int maximum);

    QString m_logFile;
    FolderOpener &m_folderOpener;
    Theme m_theme;
    LogLineStyle m_lineStyle;
    bool m_loading = false;
    /// Whether the view showed its last line; a resize or new content then keeps it there.
    bool m_atEnd = true;
    IconLabelButton *m_refreshButton;
    IconLabelButton *m_openFolderButton;
    QWidget *m_linesPage;
    PageBody *m_body;
    QLabel *m_truncatedNotice;
    QTextEdit *m_lines;
};
