/*
 * Joins a text box, a file picker and a background check of the path into one field. Typed, picked
 * and programmatically set text all take the same way: the box reports the change, the check gets
 * the new text, and listeners are told after it. The check's answer comes back later as a status,
 * which sets the mark and is passed on. Picking runs as its own task, one at a time.
 */
#include "ui/features/settings/path_field.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "ui/platform/file_picker.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int MarkSize = 20;
const char *const BrowseText = "Durchsuchen";
const char *const ExistsText = "Datei vorhanden";
const char *const MissingText = "Datei nicht gefunden";

} // namespace

// `io` is copied into m_io before it is moved into the check. Members are initialised in the order
// the class declares them, so m_io must stay declared ahead of m_check.
PathField::PathField(const QString &label, const QString &placeholder, QStringList extensions, FilePicker &picker,
                     BlockingIo io, std::chrono::milliseconds debounce, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_extensions(std::move(extensions))
    , m_picker(picker)
    , m_io(io)
    , m_edit(new QLineEdit(this))
    , m_browse(new IconButton(Icon::FolderOpen, this))
    , m_mark(new QLabel(this))
    , m_check(new PathCheck(std::move(io), debounce, this))
{
    const Theme theme;
    auto *caption = new QLabel(label, this);
    caption->setBuddy(m_edit);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setClearButtonEnabled(false);

    m_browse->setToolTip(QString::fromUtf8(BrowseText));
    // The label is part of the name so that a screen reader can tell the browse buttons of several
    // fields apart.
    m_browse->setAccessibleName(QString::fromUtf8(BrowseText) + QStringLiteral(": ") + label);

    m_mark->setFixedSize(MarkSize, MarkSize);
    // The row keeps the mark's room, so the box does not change width as the mark comes and goes.
    QSizePolicy markPolicy = m_mark->sizePolicy();
    markPolicy.setRetainSizeWhenHidden(true);
    m_mark->setSizePolicy(markPolicy);
    m_mark->hide();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme.spacingSmall);
    row->addWidget(m_edit, 1);
    row->addWidget(m_browse);
    row->addWidget(m_mark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme.spacingXSmall);
    column->addWidget(caption);
    column->addLayout(row);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The check hears of the text first, so a listener that reads status() in textChanged does
        // not get the answer for the previous path.
        m_check->setText(text);
        Q_EMIT textChanged(text);
    });
    connect(m_check, &PathCheck::statusChanged, this, [this](PathCheck::Status status) {
        _showStatus(status);
        Q_EMIT statusChanged(status);
    });
    connect(m_browse, &QToolButton::clicked, this, [this] {
        if (!m_browsing)
            _browse();
    });
}

QString PathField::text() const
{
    return m_edit->text();
}

void PathField::setText(const QString &text)
{
    m_edit->setText(text);
}

QCoro::Task<> PathField::_browse()
{
    // Nobody awaits this task; the page may be gone when the picker or the folder check answers.
    const QPointer<PathField> self(this);
    // Blocks further clicks while the folder check or the picker is still open.
    m_browsing = true;
    try {
        // The start folder is found on the I/O pool before the picker opens, since a path on a
        // slow network share would otherwise hold up the window.
        QCoro::Task<QString> finding = _initialDir(m_io, m_edit->text().trimmed());
        const QString initialDir = co_await std::move(finding);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> picking = m_picker.pickFile(m_label, initialDir, m_extensions, this);
        const std::optional<QString> picked = co_await std::move(picking);
        if (!self)
            co_return;
        // An empty result leaves the box as it was. A picked path goes through textChanged like
        // typing, and so gets checked and reported.
        if (picked)
            m_edit->setText(QDir::toNativeSeparators(*picked));
    } catch (...) {
        LogService::w(QStringLiteral("Picking a file failed"), describeException(std::current_exception()));
    }
    // Reached after a pick, an empty result and an exception, so the button works again in each
    // case.
    if (self)
        self->m_browsing = false;
}

// For "C:\data\in.sdx" the folder is "C:/data": it is returned if it is a directory, even when
// in.sdx itself does not exist.
QCoro::Task<QString> PathField::_initialDir(BlockingIo io, QString path)
{
    if (path.isEmpty())
        co_return QString();
    const QString folder = QFileInfo(path).absolutePath();
    QCoro::Task<bool> checking = io.run(QStringLiteral("isDir ") + folder, [folder] { return QFileInfo(folder).isDir(); });
    const bool exists = co_await std::move(checking);
    co_return exists ? folder : QString();
}

void PathField::_showStatus(PathCheck::Status status)
{
    const Theme theme;
    if (status == PathCheck::Status::Unknown) {
        m_mark->hide();
        return;
    }
    const bool exists = status == PathCheck::Status::Exists;
    const QIcon icon = Icons::icon(exists ? Icon::CheckCircle : Icon::Error, exists ? theme.accent : theme.danger);
    // Rendering at the screen's pixel ratio keeps the icon sharp on scaled displays.
    m_mark->setPixmap(icon.pixmap(QSize(MarkSize, MarkSize), devicePixelRatioF()));
    const QString text = QString::fromUtf8(exists ? ExistsText : MissingText);
    m_mark->setToolTip(text);
    m_mark->setAccessibleName(text);
    m_mark->show();
}
