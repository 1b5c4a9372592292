/*
 * Builds a card with a note, a list and a text view, and fills it from a folder read in the
 * background. The constructor starts the load, which ends in one of two ways: the list and the
 * first text appear, or the note says where the texts should lie. From then on a change of the
 * current row drives the text view. List rows and the stored texts share their index, so both must
 * keep the same order.
 */
#include "ui/features/settings/licenses_card.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"
#include "ui/features/settings/license_folder.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const char *const TitleText = "Open-Source-Lizenzen";
const char *const IntroText = "Velmora enthält diese Komponenten anderer Hersteller. Wählen Sie eine aus, um "
                              "ihren Lizenztext zu lesen.";
const char *const LoadingText = "Lizenztexte werden gelesen …";
const char *const MissingText = "Die Lizenztexte fehlen. Sie liegen im Ordner %1.";
const char *const ListName = "Komponenten";
const char *const TextName = "Lizenztext";

// The text gets a screenful; the list is as high as its rows.
constexpr int TextHeight = 260;

} // namespace

LicensesCard::LicensesCard(QString folder, BlockingIo io, QWidget *parent)
    : QFrame(parent)
    , m_note(new QLabel(QString::fromUtf8(LoadingText), this))
    , m_list(new QListWidget(this))
    , m_text(new QPlainTextEdit(this))
{
    const Theme theme;
    setObjectName(QStringLiteral("LicensesCard"));

    auto *title = new QLabel(QString::fromUtf8(TitleText), this);
    QFont titleFont = ThemeFonts::body(theme.fontSubtitle);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    m_note->setWordWrap(true);
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_list->setAccessibleName(QString::fromUtf8(ListName));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_text->setAccessibleName(QString::fromUtf8(TextName));
    m_text->setReadOnly(true);
    // Licence texts bring their own line breaks; long lines scroll sideways instead of being
    // broken again.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(ThemeFonts::monospace(theme.fontCaption));
    m_text->setFixedHeight(TextHeight);
    m_list->hide();
    m_text->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme.spacingXLarge, theme.spacingLarge, theme.spacingXLarge, theme.spacingXLarge);
    layout->setSpacing(theme.spacingSmall);
    layout->addWidget(title);
    layout->addWidget(m_note);
    layout->addWidget(m_list);
    layout->addWidget(m_text);

    connect(m_list, &QListWidget::currentRowChanged, this, [this] { _showSelected(); });
    // Comes last because the task runs at once up to its first suspension, and its outcome needs
    // the widgets and the row connection in place.
    _load(std::move(io), std::move(folder));
}

QString LicensesCard::rowText(const LicenseText &license)
{
    // The index may leave the licence empty; the row is then the bare name, without a dangling
    // separator.
    if (license.licence.isEmpty())
        return license.component;
    return license.component + QStringLiteral(" · ") + license.licence;
}

QCoro::Task<> LicensesCard::_load(BlockingIo io, QString folder)
{
    // Nobody awaits this task; the card may be gone when the folder has been read.
    const QPointer<LicensesCard> self(this);
    // Stays empty on an error result and on an exception alike, so both lead to the same failure
    // note.
    std::optional<QList<LicenseText>> texts;
    try {
        QCoro::Task<Result<QList<LicenseText>>> reading =
            io.run(QStringLiteral("readLicenses"), [folder] { return LicenseFolder(folder).read(); });
        Result<QList<LicenseText>> read = co_await std::move(reading);
        if (read.isOk())
            texts = std::move(read).value();
        else
            LogService::w(QStringLiteral("Licence texts unreadable"), read.error().toString());
    } catch (...) {
        LogService::w(QStringLiteral("Licence texts unreadable"), describeException(std::current_exception()));
    }
    // Both outcomes pass this check before a member is touched; the code above it uses only locals
    // and the parameters, which the coroutine holds as its own copies.
    if (!self)
        co_return;
    if (texts)
        self->_showTexts(std::move(*texts));
    else
        self->_showFailure(folder);
    // Set before the signal, so that a slot asking isLoaded() gets true, after a failure as well.
    self->m_loaded = true;
    Q_EMIT self->loaded();
}

void LicensesCard::_showTexts(QList<LicenseText> texts)
{
    // Must be stored before a row is selected, because _showSelected() looks the text up here.
    m_texts = std::move(texts);
    m_note->setText(QString::fromUtf8(IntroText));
    for (const LicenseText &license : std::as_const(m_texts))
        m_list->addItem(rowText(license));
    // Row 0 stands for all rows, and it exists because a successful read names at least one
    // component. Twelve rows of 20 pixels with a frame of 1 give 12 * 20 + 2 * 1 = 242.
    m_list->setFixedHeight(m_list->count() * m_list->sizeHintForRow(0) + 2 * m_list->frameWidth());
    m_list->show();
    m_text->show();
    // Moves the current row from -1 to 0, which fires currentRowChanged and so fills the text
    // view.
    m_list->setCurrentRow(0);
}

void LicensesCard::_showFailure(const QString &folder)
{
    m_note->setText(QString::fromUtf8(MissingText).arg(QDir::toNativeSeparators(folder)));
}

void LicensesCard::_showSelected()
{
    const int row = m_list->currentRow();
    // The current row is -1 while nothing is current.
    if (row < 0 || row >= m_texts.size()) {
        m_text->clear();
        return;
    }
    m_text->setPlainText(m_texts[row].text);
    m_text->moveCursor(QTextCursor::Start);
}
