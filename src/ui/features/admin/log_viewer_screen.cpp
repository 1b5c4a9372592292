/*
 * Shows a log file as a filterable tree and copies entries from it. A load runs from _reload
 * through _load, which reads the file on a worker thread, to _show, which parses the lines into
 * the model and picks the list or the empty text. The level buttons and the search field feed one
 * filter that the model applies. m_loading keeps loads from overlapping, and m_atEnd, shared by
 * the scroll bar handlers, _show and _filterChanged, decides whether the view sticks to its last
 * row. The constructor builds all widgets before it starts the first load.
 */
#include "ui/features/admin/log_viewer_screen.h"

#include "foundation/log/log_service.h"
#include "ui/platform/folder_opener.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/key_hint.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_body.h"
#include "ui/widgets/page_header.h"
#include "ui/widgets/theme_fonts.h"
#include "ui/widgets/wrap_row.h"
#include "ui/features/admin/log_record_parser.h"
#include "ui/features/admin/log_records_model.h"
#include "ui/features/admin/log_row_delegate.h"

#include <QAction>
#include <QClipboard>
#include <QCoroFuture>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

namespace {

const char *const Title = "Log-Viewer";
const char *const RefreshLabel = "Aktualisieren";
const char *const OpenFolderLabel = "Log-Ordner öffnen";
const char *const CopyLabel = "In Zwischenablage kopieren";
const char *const SearchPlaceholder = "Suchen";
const char *const EmptyText = "Keine Logeinträge vorhanden.";
// The 500 is part of the fixed text and is not taken from the reader, so it has to be kept in step
// with the limit that sets LogLines::truncated.
const char *const TruncatedText = "Ältere Einträge ausgeblendet (max. 500 Zeilen)";

/// Row height as a multiple of the font's line.
constexpr qreal LineHeight = 1.4;

// The order here is the order of the buttons. Each value is also cast to an index into the four
// entries of m_levelButtons, so a further group needs a larger array and a label in groupLabel.
constexpr LogRecordFilter::Group Groups[] = {LogRecordFilter::Group::Errors, LogRecordFilter::Group::Warnings,
                                             LogRecordFilter::Group::Info, LogRecordFilter::Group::Debug};

QString groupLabel(LogRecordFilter::Group group)
{
    switch (group) {
    case LogRecordFilter::Group::Errors:
        return QStringLiteral("Fehler");
    case LogRecordFilter::Group::Warnings:
        return QStringLiteral("Warnungen");
    case LogRecordFilter::Group::Info:
        return QStringLiteral("Info");
    case LogRecordFilter::Group::Debug:
        return QStringLiteral("Debug");
    }
    // Reached only by a value outside the four groups.
    return {};
}

} // namespace

// The initialisers run in the order of the declarations in the class: m_theme and m_linesPage must
// stay declared ahead of the members built from them. The folder opener is kept as a reference and
// must outlive the screen.
LogViewerScreen::LogViewerScreen(QString logFile, FolderOpener &folderOpener, QWidget *parent)
    : QWidget(parent)
    , m_logFile(std::move(logFile))
    , m_folderOpener(folderOpener)
    , m_refreshButton(new IconLabelButton(Icon::Refresh, QString::fromUtf8(RefreshLabel), this))
    , m_openFolderButton(new IconLabelButton(Icon::FolderOpen, QString::fromUtf8(OpenFolderLabel), this))
    , m_linesPage(new QWidget)
    , m_body(new PageBody(m_linesPage, this))
    , m_truncatedNotice(new QLabel(QString::fromUtf8(TruncatedText), m_linesPage))
    , m_model(new LogRecordsModel(m_theme, ThemeFonts::monospace(m_theme.fontCaption), this))
    , m_entries(new QTreeView(m_linesPage))
{
    const QFont monospace = ThemeFonts::monospace(m_theme.fontCaption);

    m_refreshButton->setAction([this] { _reload(); });
    m_refreshButton->setToolTip(KeyHint::withKeys(m_refreshButton->label(), KeyHint::Reload));
    // absolutePath drops the file name: for /var/log/app.log the folder /var/log is opened.
    m_openFolderButton->setAction(
        [this] { m_folderOpener.open(QFileInfo(m_logFile).absolutePath()); });

    auto *header = new PageHeader(QString::fromUtf8(Title), this);
    header->addAction(m_refreshButton);
    header->addAction(m_openFolderButton);

    m_body->messageLabel()->setForegroundRole(QPalette::PlaceholderText);

    m_truncatedNotice->setFont(monospace);
    // A label does not paint its Window colour by itself; without this the background set below
    // would not show.
    m_truncatedNotice->setAutoFillBackground(true);
    QPalette noticePalette = m_truncatedNotice->palette();
    noticePalette.setColor(QPalette::Window, m_theme.controlHover);
    noticePalette.setColor(QPalette::WindowText, m_theme.textMuted);
    m_truncatedNotice->setPalette(noticePalette);
    m_truncatedNotice->setContentsMargins(m_theme.spacingSmall, m_theme.spacingXSmall,
                                          m_theme.spacingSmall, m_theme.spacingXSmall);

    // The model comes first: setting it creates the selection model connected below and gives the
    // header the columns whose resize modes are set.
    m_entries->setModel(m_model);
    m_entries->setItemDelegate(new LogRowDelegate(LineHeight, m_entries));
    m_entries->setFont(monospace);
    m_entries->setFrameShape(QFrame::NoFrame);
    m_entries->setHeaderHidden(true);
    // The view measures one row and uses its height for all, which saves asking the delegate about
    // every entry.
    m_entries->setUniformRowHeights(true);
    m_entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_entries->setAllColumnsShowFocus(true);
    m_entries->setIconSize(QSize(14, 14));
    m_entries->setAccessibleName(QString::fromUtf8(Title));
    QHeaderView *columns = m_entries->header();
    // Time and level take the width of their contents, and the message, as the last column, gets
    // the rest.
    columns->setStretchLastSection(true);
    columns->setSectionResizeMode(LogRecordsModel::TimeColumn, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(LogRecordsModel::LevelColumn, QHeaderView::ResizeToContents);
    // The selected entries, as Ctrl+C anywhere in the list copies them.
    auto *copy = new QAction(m_entries);
    copy->setShortcut(QKeySequence::Copy);
    // Fires only while the list itself has the focus, so Ctrl+C in the search field still copies
    // the text selected there.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &LogViewerScreen::_copySelected);
    m_entries->addAction(copy);
    connect(m_entries->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LogViewerScreen::_selectionChanged);
    // A model reset clears the selection without a selectionChanged signal, so the copy button has
    // to be updated from here as well.
    connect(m_model, &QAbstractItemModel::modelReset, this, &LogViewerScreen::_selectionChanged);

    QScrollBar *scrollBar = m_entries->verticalScrollBar();
    // With a maximum of 800, a value of 800 sets the flag and 760 clears it. When the range grows,
    // the value stays and this does not run, so the flag still tells the rangeChanged handler that
    // the view was at its end.
    connect(scrollBar, &QScrollBar::valueChanged, this,
            [this, scrollBar](int value) { m_atEnd = value == scrollBar->maximum(); });
    connect(scrollBar, &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { _keepNewestEntryInView(maximum); });

    auto *linesLayout = new QVBoxLayout(m_linesPage);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(0);
    linesLayout->addWidget(m_truncatedNotice);
    linesLayout->addWidget(m_entries, 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(m_theme.spacingXLarge, m_theme.spacingXLarge, m_theme.spacingXLarge,
                             m_theme.spacingXLarge);
    page->setSpacing(m_theme.spacingLarge);
    page->addWidget(header);
    page->addWidget(_buildToolRow());
    page->addWidget(m_body, 1);

    // Needs the copy button, which exists only once _buildToolRow has run.
    _selectionChanged();
    // Comes last because _load runs inside this call up to its co_await and uses the widgets built
    // above.
    _reload();
}

// Sets m_levelButtons, m_search and m_copyButton, which are null until then, and needs m_model for
// the initial state of the buttons.
QWidget *LogViewerScreen::_buildToolRow()
{
    auto *tools = new QWidget(this);
    auto *filters = new QWidget(tools);
    auto *row = new QHBoxLayout(filters);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(m_theme.spacingSmall);
    for (const LogRecordFilter::Group group : Groups) {
        auto *button = new QPushButton(groupLabel(group), tools);
        button->setCheckable(true);
        // Set before the signal is connected: _filterChanged reads all four buttons and the search
        // field, and some of them are still null here.
        button->setChecked(m_model->filter().isShown(group));
        connect(button, &QPushButton::toggled, this, [this](bool) { _filterChanged(); });
        m_levelButtons[static_cast<int>(group)] = button;
        row->addWidget(button);
    }

    m_search = new QLineEdit(tools);
    m_search->setPlaceholderText(QString::fromUtf8(SearchPlaceholder));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::icon(Icon::Search, m_theme.textMuted), QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(220);
    m_search->setMaximumWidth(360);
    connect(m_search, &QLineEdit::textChanged, this, &LogViewerScreen::_filterChanged);
    auto *find = new QShortcut(QKeySequence::Find, this);
    // Ctrl+F works while the focus is on this page or on a widget inside it.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    row->addSpacing(m_theme.spacingSmall);
    row->addWidget(m_search);
    row->addStretch();

    m_copyButton = new IconLabelButton(Icon::ContentCopy, QString::fromUtf8(CopyLabel), tools);
    // In a narrow window the copy button goes onto a line of its own rather than over the search.
    auto *toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    toolsRow->addWidget(new WrapRow(filters, m_copyButton, m_theme.spacingSmall, tools));
    return tools;
}

bool LogViewerScreen::isLoading() const
{
    return m_loading;
}

IconLabelButton *LogViewerScreen::refreshButton() const
{
    return m_refreshButton;
}

IconLabelButton *LogViewerScreen::openFolderButton() const
{
    return m_openFolderButton;
}

QPushButton *LogViewerScreen::levelButton(LogRecordFilter::Group group) const
{
    return m_levelButtons[static_cast<int>(group)];
}

ProgressRing *LogViewerScreen::progressRing() const
{
    return m_body->ring();
}

QLabel *LogViewerScreen::emptyLabel() const
{
    return m_body->messageLabel();
}

QLabel *LogViewerScreen::truncatedNotice() const
{
    return m_truncatedNotice;
}

// A request during a load is dropped, not queued. _load sets m_loading before it first suspends,
// so a second call cannot slip in between; two loads at once would let the first to finish end the
// loading state of the other.
void LogViewerScreen::_reload()
{
    if (m_loading)
        return;
    _load();
}

// A failed read is turned into LogLines too, so success and failure take the same way through
// _show.
QCoro::Task<> LogViewerScreen::_load()
{
    // Nobody awaits this task, so every failure ends here; the page may be closed while the
    // file is read, and then there is nothing left to show the outcome on.
    const QPointer<LogViewerScreen> self(this);
    LogLines content;
    try {
        _setLoading(true);
        // A named future: GCC 12 destroys temporaries inside a co_await expression twice.
        QFuture<LogLines> reading = QtConcurrent::run(&LogLines::read, m_logFile);
        // The worker got its own copy of m_logFile and needs nothing of the screen. A failure of
        // the read surfaces here as an exception, and the handlers below write only to the local
        // content, because the screen may be gone by then.
        content = co_await reading;
    } catch (const std::exception &error) {
        content = LogLines::failure(QString::fromUtf8(error.what()));
    } catch (...) {
        content = LogLines::failure(QStringLiteral("unbekannter Fehler"));
    }
    // No member may be touched before this check; after it they are reached through self.
    if (!self)
        co_return;
    try {
        // Cleared before the content is shown, so that the page can be reloaded even if showing it
        // throws, and a slot on loaded() can start the next load at once. After such a throw
        // loaded() is not emitted.
        self->_setLoading(false);
        self->_show(content);
        Q_EMIT self->loaded();
    } catch (const std::exception &error) {
        LogService::e(QStringLiteral("Showing the log failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        LogService::e(QStringLiteral("Showing the log failed"));
    }
}

// Only the start of a load switches the body, to the ring; at the end _show chooses what replaces
// it.
void LogViewerScreen::_setLoading(bool loading)
{
    m_loading = loading;
    m_refreshButton->setBusy(loading);
    if (loading)
        m_body->showRing();
}

// The model is filled even with no lines, so entries of an earlier load do not stay in it.
void LogViewerScreen::_show(const LogLines &content)
{
    m_model->setRecords(LogRecordParser::parse(content.lines));
    // Tests the lines read, not the rows listed: a filter that lets nothing through leaves an
    // empty list, without this text.
    if (content.lines.isEmpty()) {
        m_body->showMessage(QString::fromUtf8(EmptyText));
        return;
    }
    m_truncatedNotice->setVisible(content.truncated);
    m_body->showContent();
    // Set after the model has changed, since scroll bar signals during the change may have cleared
    // it. Each load therefore ends at the newest entry, even if the user had scrolled up.
    m_atEnd = true;
    // The tree may lay out its new rows later, so this maximum can be outdated; the rangeChanged
    // handler then moves the view again.
    _keepNewestEntryInView(m_entries->verticalScrollBar()->maximum());
}

// Whichever control changed, the filter is rebuilt from all of them, starting from a copy of the
// model's own.
void LogViewerScreen::_filterChanged()
{
    LogRecordFilter filter = m_model->filter();
    for (const LogRecordFilter::Group group : Groups)
        filter.setShown(group, levelButton(group)->isChecked());
    filter.setSearch(m_search->text());
    m_model->setFilter(std::move(filter));
    // The newest entries that pass are the ones looked for.
    m_atEnd = true;
    _keepNewestEntryInView(m_entries->verticalScrollBar()->maximum());
}

// Without a selection the button is handed an empty function in place of an action.
void LogViewerScreen::_selectionChanged()
{
    const bool any = m_entries->selectionModel()->hasSelection();
    m_copyButton->setAction(any ? std::function<void()>([this] { _copySelected(); }) : std::function<void()>());
}

// Whole rows are selected, so the indexes name a row once per column, and folded lines count for
// their entry; linesOf reduces them to one copy of each entry. With nothing selected the clipboard
// keeps its content.
void LogViewerScreen::_copySelected()
{
    const QString text = m_model->linesOf(m_entries->selectionModel()->selectedIndexes());
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void LogViewerScreen::_keepNewestEntryInView(int maximum)
{
    // The page's final size arrives after the content does (the notice appears, the window
    // lays out), so the view stays at its end until the user scrolls away from it.
    if (m_atEnd)
        m_entries->verticalScrollBar()->setValue(maximum);
}
