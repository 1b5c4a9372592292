#include "features/admin/log_viewer_screen.h"

#include "core/log/log_service.h"
#include "core/platform/folder_opener.h"
#include "core/widgets/icon_label_button.h"
#include "core/widgets/key_hint.h"
#include "core/widgets/page_body.h"
#include "core/widgets/page_header.h"
#include "core/widgets/theme_fonts.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

namespace {

const char *const Title = "Log-Viewer";
const char *const RefreshLabel = "Aktualisieren";
const char *const OpenFolderLabel = "Log-Ordner öffnen";
const char *const EmptyText = "Keine Logeinträge vorhanden.";
const char *const TruncatedText = "Ältere Einträge ausgeblendet (max. 500 Zeilen)";

/// Line height as a multiple of the font's.
constexpr qreal LineHeight = 1.4;

} // namespace

LogViewerScreen::LogViewerScreen(QString logFile, FolderOpener &folderOpener, QWidget *parent)
    : QWidget(parent)
    , m_logFile(std::move(logFile))
    , m_folderOpener(folderOpener)
    , m_lineStyle(m_theme)
    , m_refreshButton(new IconLabelButton(Icon::Refresh, QString::fromUtf8(RefreshLabel), this))
    , m_openFolderButton(new IconLabelButton(Icon::FolderOpen, QString::fromUtf8(OpenFolderLabel), this))
    , m_linesPage(new QWidget)
    , m_body(new PageBody(m_linesPage, this))
    , m_truncatedNotice(new QLabel(QString::fromUtf8(TruncatedText), m_linesPage))
    , m_lines(new QTextEdit(m_linesPage))
{
    const QFont monospace = ThemeFonts::monospace(m_theme.fontCaption);

    m_refreshButton->setAction([this] { _reload(); });
    m_refreshButton->setToolTip(KeyHint::withKeys(m_refreshButton->label(), KeyHint::Reload));
    m_openFolderButton->setAction(
        [this] { m_folderOpener.open(QFileInfo(m_logFile).absolutePath()); });

    auto *header = new PageHeader(QString::fromUtf8(Title), this);
    header->addAction(m_refreshButton);
    header->addAction(m_openFolderButton);

    m_body->messageLabel()->setForegroundRole(QPalette::PlaceholderText);

    m_truncatedNotice->setFont(monospace);
    m_truncatedNotice->setAutoFillBackground(true);
    QPalette noticePalette = m_truncatedNotice->palette();
    noticePalette.setColor(QPalette::Window, m_theme.controlHover);
    noticePalette.setColor(QPalette::WindowText, m_theme.textMuted);
    m_truncatedNotice->setPalette(noticePalette);
    m_truncatedNotice->setContentsMargins(m_theme.spacingSmall, m_theme.spacingXSmall,
                                          m_theme.spacingSmall, m_theme.spacingXSmall);

    m_lines->setReadOnly(true);
    m_lines->setFont(monospace);
    m_lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lines->setFrameShape(QFrame::NoFrame);
    // A rich text view because the plain text view ignores the line height; 500 lines are
    // still one document, laid out once per load.
    m_lines->setUndoRedoEnabled(false);
    m_lines->setAcceptRichText(false);

    QScrollBar *scrollBar = m_lines->verticalScrollBar();
    connect(scrollBar, &QScrollBar::valueChanged, this,
            [this, scrollBar](int value) { m_atEnd = value == scrollBar->maximum(); });
    connect(scrollBar, &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { _keepNewestLineInView(maximum); });

    auto *linesLayout = new QVBoxLayout(m_linesPage);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(0);
    linesLayout->addWidget(m_truncatedNotice);
    linesLayout->addWidget(m_lines, 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(m_theme.spacingXLarge, m_theme.spacingXLarge, m_theme.spacingXLarge,
                             m_theme.spacingXLarge);
    page->setSpacing(m_theme.spacingLarge);
    page->addWidget(header);
    page->addWidget(m_body, 1);

    _reload();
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

QTextEdit *LogViewerScreen::linesView() const
{
    return m_lines;
}

void LogViewerScreen::_reload()
{
    if (m_loading)
        return;
    _load();
}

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
        content = co_await reading;
    } catch (const std::exception &error) {
        content = LogLines::failure(QString::fromUtf8(error.what()));
    } catch (...) {
        content = LogLines::failure(QStringLiteral("unbekannter Fehler"));
    }
    if (!self)
        co_return;
    try {
        self->_setLoading(false);
        self->_show(content);
        Q_EMIT self->loaded();
    } catch (const std::exception &error) {
        LogService::e(QStringLiteral("Showing the log failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        LogService::e(QStringLiteral("Showing the log failed"));
    }
}

void LogViewerScreen::_setLoading(bool loading)
{
    m_loading = loading;
    m_refreshButton->setBusy(loading);
    if (loading)
        m_body->showRing();
}

void LogViewerScreen::_show(const LogLines &content)
{
    if (content.lines.isEmpty()) {
        m_lines->clear();
        m_body->showMessage(QString::fromUtf8(EmptyText));
        return;
    }

    m_lines->clear();
    // A proportional line height only spaces the lines inside one block, and every log line
    // is a block of its own: the extra room goes below each block instead (the margins of
    // neighbouring blocks overlap, so splitting it above and below would halve it).
    QTextBlockFormat blockFormat;
    blockFormat.setBottomMargin(QFontMetricsF(m_lines->font()).height() * (LineHeight - 1));
    QTextCursor cursor(m_lines->document());
    cursor.beginEditBlock();
    bool first = true;
    for (const QString &line : content.lines) {
        QTextCharFormat charFormat;
        charFormat.setForeground(m_lineStyle.color(line));
        if (first)
            cursor.setBlockFormat(blockFormat);
        else
            cursor.insertBlock(blockFormat);
        cursor.insertText(line, charFormat);
        first = false;
    }
    cursor.endEditBlock();

    m_truncatedNotice->setVisible(content.truncated);
    m_body->showContent();
    m_atEnd = true;
    _keepNewestLineInView(m_lines->verticalScrollBar()->maximum());
}

void LogViewerScreen::_keepNewestLineInView(int maximum)
{
    // The page's final size arrives after the content does (the notice appears, the window
    // lays out), so the view stays at its end until the user scrolls away from it.
    if (m_atEnd)
        m_lines->verticalScrollBar()->setValue(maximum);
}
