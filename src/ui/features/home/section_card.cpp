/*
 * Builds a titled card, swaps its rows on demand and turns clicks and keys into tapped(). setRows
 * first clears what the last call put into m_body, then adds either the rows with dividers or a
 * single label with the empty text. m_bodyWidgets holds everything in the body, dividers and empty
 * label included, so that it can be removed again; m_rows holds just the rows. A click is a press
 * remembered in m_pressed followed by a release inside the card.
 */
#include "ui/features/home/section_card.h"

#include "ui/widgets/german_number.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

SectionCard::SectionCard(const QString &title, bool tappable, QWidget *parent)
    : QFrame(parent)
    , m_tappable(tappable)
    , m_body(new QVBoxLayout)
{
    const Theme theme;
    setObjectName(QStringLiteral("SectionCard"));
    // Not capped at the size hint: a row's wrapped lines (an error over two lines) make the
    // card taller than the hint, which counts one line per text. The columns' stretch keeps
    // the cards from growing further.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(title);
    QFont titleFont = ThemeFonts::body(theme.fontBody);
    titleFont.setWeight(QFont::DemiBold);
    m_title = StyledLabel::create(title, titleFont, theme.text, this);
    m_count = StyledLabel::create(QStringLiteral("0"), ThemeFonts::monospace(theme.fontCaption), theme.textMuted, this);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(theme.spacingLarge, theme.spacingMedium, theme.spacingMedium, theme.spacingMedium);
    header->setSpacing(theme.spacingXSmall);
    header->addWidget(m_title, 1);
    header->addWidget(m_count);
    if (tappable) {
        auto *chevron = new QLabel(this);
        chevron->setPixmap(Icons::icon(Icon::ChevronRight, theme.textMuted).pixmap(16, 16));
        header->addWidget(chevron);
        setCursor(Qt::PointingHandCursor);
        // Needed for keyPressEvent: without a focus policy the card could not be reached with Tab
        // or by clicking.
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral("%1 öffnen").arg(title));
    }
    auto *headerLine = new QFrame(this);
    headerLine->setObjectName(QStringLiteral("Divider"));
    headerLine->setFixedHeight(1);

    m_body->setContentsMargins(theme.spacingLarge, 0, theme.spacingLarge, theme.spacingXSmall);
    m_body->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(headerLine);
    layout->addLayout(m_body);
}

void SectionCard::setTitleColor(const QColor &color)
{
    StyledLabel::setColor(m_title, color);
}

void SectionCard::setCount(int count)
{
    m_count->setText(GermanNumber::format(count));
    setAccessibleDescription(m_count->text() + QStringLiteral(" Einträge"));
}

QString SectionCard::title() const
{
    return m_title->text();
}

QString SectionCard::countText() const
{
    return m_count->text();
}

QString SectionCard::emptyText() const
{
    return m_empty ? m_empty->text() : QString();
}

void SectionCard::setRows(const QList<QWidget *> &rows, const QString &emptyText)
{
    _clearRows();
    const Theme theme;
    if (rows.isEmpty()) {
        m_empty = StyledLabel::create(emptyText, ThemeFonts::body(theme.fontBody), theme.textMuted, this);
        m_empty->setMinimumHeight(3 * theme.spacingLarge);
        m_empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_body->addWidget(m_empty);
        m_bodyWidgets.append(m_empty);
        return;
    }
    for (QWidget *row : rows) {
        // m_rows was emptied above, so this skips the line before the first row: three rows give
        // five entries in m_bodyWidgets.
        if (!m_rows.isEmpty()) {
            auto *line = new QFrame(this);
            line->setObjectName(QStringLiteral("Divider"));
            line->setFixedHeight(1);
            m_body->addWidget(line);
            m_bodyWidgets.append(line);
        }
        // The card now owns the row and deletes it on the next setRows, so callers must pass new
        // widgets each time.
        row->setParent(this);
        m_body->addWidget(row);
        m_bodyWidgets.append(row);
        m_rows.append(row);
    }
}

void SectionCard::_clearRows()
{
    // Deleted later: a redraw may come while an event of an old row is handled.
    for (QWidget *widget : std::as_const(m_bodyWidgets)) {
        // removeWidget only takes the widget out of the layout. It stays a child of the card until
        // the event loop deletes it, so without hide() it would still be painted among the new
        // rows.
        m_body->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    m_bodyWidgets.clear();
    m_rows.clear();
    // emptyText() tests this pointer, which would otherwise refer to a label awaiting deletion.
    m_empty = nullptr;
}

void SectionCard::mousePressEvent(QMouseEvent *event)
{
    // A press of another button resets the flag, and on a card that is not tappable it stays
    // false.
    m_pressed = m_tappable && event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void SectionCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Leaving the card before letting go cancels the tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        Q_EMIT tapped();
    else
        QFrame::mouseReleaseEvent(event);
}

void SectionCard::keyPressEvent(QKeyEvent *event)
{
    // Key_Enter is the one on the keypad.
    const bool activation = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                            event->key() == Qt::Key_Space;
    if (m_tappable && activation) {
        Q_EMIT tapped();
        return;
    }
    QFrame::keyPressEvent(event);
}
