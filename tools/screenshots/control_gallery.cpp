/*
 * Builds one widget that lays the shared controls out in a grid, a row for each kind of control
 * and a column for each state, so that one picture shows them together. Small factory functions
 * make controls without a parent; hovered, disabled and ringed take one, change or note it, and
 * return the same pointer, so the calls nest inside a row's list. The constructor's addRow puts
 * each list into the grid, which makes the gallery their parent and owner. The focus rings are
 * made last, from the controls noted on the way.
 */
#include "control_gallery.h"

#include "ui/widgets/drop_down.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/icon_square.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/navigation_entry.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/status_dot.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/tab_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"
#include "ui/widgets/toggle_switch.h"
#include "domain/entities/patient_state.h"
#include "ui/features/home/section_card.h"
#include "ui/features/home/state_badge.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

/// Draws the widget as if the mouse were over it.
QWidget *hovered(QWidget *widget)
{
    // The attribute is what underMouse() reports and what style options turn into the mouse-over
    // state. No enter event is sent, so code that reacts to that event alone does not run.
    widget->setAttribute(Qt::WA_UnderMouse);
    return widget;
}

// Returns the widget it was given, so the call can stand inside a row's list. A widget disabled
// explicitly stays disabled when the grid later gives it an enabled parent.
QWidget *disabled(QWidget *widget)
{
    widget->setEnabled(false);
    return widget;
}

IconLabelButton *iconButton(const QString &label, bool busy = false)
{
    auto *button = new IconLabelButton(Icon::Refresh, label);
    // The action is empty: the button has one, but a click changes nothing.
    button->setAction([] {});
    button->setBusy(busy);
    return button;
}

QPushButton *defaultButton(const QString &label)
{
    auto *button = new QPushButton(label);
    // Styles draw a default button apart from the others; the flag holds although there is no
    // dialog around it.
    button->setDefault(true);
    return button;
}

/// A button that stays pressed, as the log page's level filters do.
QPushButton *filterButton(bool on)
{
    auto *button = new QPushButton(QStringLiteral("Warnungen"));
    // Must come before setChecked(), which a button that is not checkable ignores.
    button->setCheckable(true);
    button->setChecked(on);
    return button;
}

ToggleSwitch *toggle(bool on)
{
    auto *button = new ToggleSwitch;
    button->setChecked(on);
    return button;
}

// The range is set before the value, so that the value is measured against 0 to 365 and not
// against the bounds the box starts with. The fixed width keeps the boxes of a row alike, however
// many digits they show.
NumberBox *numberBox(double value)
{
    auto *box = new NumberBox;
    box->setRange(0, 365);
    box->setValue(value);
    box->setFixedWidth(140);
    return box;
}

DropDown *systemDropDown()
{
    auto *box = new DropDown;
    box->addItems({QStringLiteral("Alle Systeme"), QStringLiteral("Röntgen Praxisraum 1"), QStringLiteral("Sidexis")});
    box->setMinimumWidth(200);
    return box;
}

/// An entry as the navigation pane shows it, in a piece of the pane (its stylesheet rules
/// hold inside the pane only).
QWidget *navigationEntry(bool selected, NavigationEntry **entry = nullptr)
{
    const Theme theme;
    auto *pane = new QWidget;
    // The name is what the stylesheet's rules for the pane select by; without it the entry would
    // be drawn without them.
    pane->setObjectName(QStringLiteral("NavigationPane"));
    // A plain QWidget subclass or child paints its stylesheet background reliably only with this
    // attribute.
    pane->setAttribute(Qt::WA_StyledBackground);
    pane->setFixedSize(220, 48);
    auto *button = new NavigationEntry(pane);
    button->setIcon(Icons::icon(Icon::Assignment, theme.text));
    button->setIconSize(QSize(20, 20));
    button->setText(QStringLiteral("Aufträge"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCheckable(true);
    button->setChecked(selected);
    // The same margin is left at both sides: with a spacing of 4 the entry would start at 4 and be
    // 220 - 8 = 212 wide. There is no layout in the pane, so the geometry has to be given by hand.
    button->setGeometry(theme.spacingXSmall, theme.spacingXSmall, 220 - 2 * theme.spacingXSmall, 40);
    // The pane is what goes into the grid, but hover and focus belong to the button inside it; a
    // caller that needs the button passes a pointer to receive it.
    if (entry)
        *entry = button;
    return pane;
}

/// The ring the keyboard's focus puts around a control, for the picture.
QWidget *ringed(QWidget *widget, QList<QWidget *> &rings)
{
    // Only notes the control. The ring itself is made at the end of the constructor, when the
    // control sits in the grid.
    rings.append(widget);
    return widget;
}

} // namespace

ControlGallery::ControlGallery(QWidget *parent)
    : QWidget(parent)
    , m_tabs(new TabBar)
    , m_dropDown(systemDropDown())
{
    const Theme theme;
    setAutoFillBackground(true);
    // Constructed with the gallery, the grid is its layout at once, so each widget added below
    // becomes a child of the gallery.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    grid->setHorizontalSpacing(theme.spacingLarge);
    grid->setVerticalSpacing(theme.spacingMedium);

    const QStringList columns = {QString(), QStringLiteral("Normal"), QStringLiteral("Hover"),
                                 QStringLiteral("Deaktiviert"), QStringLiteral("Beschäftigt / an"),
                                 QStringLiteral("Tastaturfokus")};
    // Starts at 1, since column 0 holds the row names and its heading is empty.
    for (int column = 1; column < columns.size(); ++column) {
        QFont header = ThemeFonts::body(theme.fontCaption);
        header.setWeight(QFont::DemiBold);
        grid->addWidget(StyledLabel::create(columns.at(column), header, theme.textMuted, this), 0, column);
    }
    // Row 0 is taken by the headings.
    int row = 1;
    // Adds one named row. The position in the list decides the state column: index 0 goes to
    // column 1 (Normal), index 4 to column 5 (Tastaturfokus). A list may be shorter than five, as
    // for the filter button, which leaves the last cells empty.
    const auto addRow = [&](const QString &name, QList<QWidget *> widgets) {
        grid->addWidget(StyledLabel::create(name, ThemeFonts::body(theme.fontBody), theme.text, this), row, 0);
        for (int column = 0; column < widgets.size(); ++column) {
            // A null pointer marks a state the control is not shown in; its cell stays empty, but
            // the following widgets keep their columns.
            if (widgets.at(column))
                grid->addWidget(widgets.at(column), row, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++row;
    };

    QList<QWidget *> rings;
    addRow(QStringLiteral("IconLabelButton"), {iconButton(QStringLiteral("Aktualisieren")),
                                                hovered(iconButton(QStringLiteral("Aktualisieren"))),
                                                disabled(iconButton(QStringLiteral("Aktualisieren"))),
                                                iconButton(QStringLiteral("Aktualisieren"), true),
                                                ringed(iconButton(QStringLiteral("Aktualisieren")), rings)});
    addRow(QStringLiteral("Schaltfläche"), {new QPushButton(QStringLiteral("Abbrechen")),
                                             hovered(new QPushButton(QStringLiteral("Abbrechen"))),
                                             disabled(new QPushButton(QStringLiteral("Abbrechen"))), nullptr,
                                             ringed(new QPushButton(QStringLiteral("Abbrechen")), rings)});
    addRow(QStringLiteral("Hauptaktion"), {defaultButton(QStringLiteral("Speichern")),
                                            hovered(defaultButton(QStringLiteral("Speichern"))),
                                            disabled(defaultButton(QStringLiteral("Speichern"))), nullptr,
                                            ringed(defaultButton(QStringLiteral("Speichern")), rings)});
    addRow(QStringLiteral("Symbolschaltfläche"), {new IconButton(Icon::FolderOpen),
                                                  hovered(new IconButton(Icon::FolderOpen)),
                                                  disabled(new IconButton(Icon::FolderOpen)),
                                                  new IconButton(Icon::Visibility),
                                                  ringed(new IconButton(Icon::VisibilityOff), rings)});
    addRow(QStringLiteral("Filterknopf"), {filterButton(false), hovered(filterButton(false)),
                                            disabled(filterButton(false)), filterButton(true)});
    addRow(QStringLiteral("Eingabefeld"), {new QLineEdit(QStringLiteral("\\\\server\\sidexis\\eingang.sdx")),
                                            hovered(new QLineEdit(QStringLiteral("STATION1"))),
                                            disabled(new QLineEdit(QStringLiteral("3000"))), nullptr,
                                            ringed(new QLineEdit(QStringLiteral("EMPFANG-1")), rings)});
    addRow(QStringLiteral("Zahlenfeld"), {numberBox(30), hovered(numberBox(7)), disabled(numberBox(7)), numberBox(365),
                                           ringed(numberBox(19812), rings)});
    addRow(QStringLiteral("Auswahlliste"), {m_dropDown, hovered(systemDropDown()), disabled(systemDropDown()), nullptr,
                                             ringed(systemDropDown(), rings)});
    addRow(QStringLiteral("Schalter"), {toggle(false), hovered(toggle(false)), disabled(toggle(true)), toggle(true),
                                         ringed(toggle(true), rings)});
    for (const char *tab : {"Information", "VDDS", "SIDEXIS", "Service"})
        m_tabs->addTab(QString::fromUtf8(tab));
    // The second tab, VDDS, is current here, while the row's other tab bar keeps the index it
    // starts with.
    m_tabs->setCurrentIndex(1);
    auto *plainTabs = new TabBar;
    for (const char *tab : {"Information", "VDDS", "SIDEXIS", "Service"})
        plainTabs->addTab(QString::fromUtf8(tab));
    // The member stands in the keyboard focus column but is not noted for a ring, since it draws
    // its own once the caller gives it the focus.
    addRow(QStringLiteral("Reiter"), {plainTabs, nullptr, nullptr, nullptr, m_tabs});
    NavigationEntry *focusedEntry = nullptr;
    NavigationEntry *hoveredEntry = nullptr;
    // Made ahead of the row because the hover state must be set on the button, and the list needs
    // the pane around it.
    QWidget *hoveredPane = navigationEntry(false, &hoveredEntry);
    hovered(hoveredEntry);
    addRow(QStringLiteral("Navigation"), {navigationEntry(false), hoveredPane, nullptr, navigationEntry(true),
                                          navigationEntry(true, &focusedEntry)});
    // The pointer is filled while the row's list is built, so it can be noted only after that
    // call.
    rings.append(focusedEntry);
    // The last badge is asked for without any state, to show the look used when none is known.
    addRow(QStringLiteral("Zustände"), {new StateBadge(StateVisual::of(PatientState::patdatimport, theme)),
                                         new StateBadge(StateVisual::of(PatientState::mmoinfexport, theme)),
                                         new StateBadge(StateVisual::of(PatientState::mmoexportReady, theme)),
                                         new StateBadge(StateVisual::of(std::nullopt, theme))});
    addRow(QStringLiteral("Symbole"), {new IconSquare(Icon::Today, theme.neutralSubtle, theme.accent, 28),
                                        new StatusDot(theme.success), new StatusDot(theme.inactive),
                                        new ProgressRing(24, 3)});
    auto *elided = new ElidedLabel(
        QStringLiteral("[3] Patient konnte nicht an das Röntgensystem übergeben werden: Das Austauschprogramm meldet, "
                       "dass der Patient bereits in einer anderen Aufnahme geöffnet ist."),
        2);
    // Narrow enough that the long message does not fit on its two lines and has to be cut.
    elided->setFixedWidth(260);
    addRow(QStringLiteral("Gekürzter Text"), {elided, nullptr, nullptr, nullptr});

    auto *card = new SectionCard(QStringLiteral("Aktive Aufträge"), true);
    // Count 0 and no rows bring up the card's text for an empty list.
    card->setCount(0);
    card->setRows({}, QStringLiteral("Keine aktiven Aufträge."));
    card->setFixedWidth(320);
    auto *focusedCard = new SectionCard(QStringLiteral("Systeme"), true);
    focusedCard->setCount(0);
    focusedCard->setRows({}, QStringLiteral("Kein System konfiguriert."));
    focusedCard->setFixedWidth(320);
    addRow(QStringLiteral("Karte"), {card, nullptr, focusedCard, nullptr});

    // The bars continue below the last row, each over all six columns. They are placed directly,
    // since addRow would put a name and state columns there.
    int barRow = row;
    for (const Theme::Severity severity : {Theme::Severity::Error, Theme::Severity::Warning, Theme::Severity::Success,
                                           Theme::Severity::Information}) {
        auto *bar = new InfoBar(severity, QStringLiteral("Titel"), QStringLiteral("Ein Hinweis in einer Leiste."),
                                severity != Theme::Severity::Error, this);
        grid->addWidget(bar, barRow++, 0, 1, 6);
    }
    // After four bars barRow is row + 4, an empty row. It takes the spare height, so the rows
    // above stay close together.
    grid->setRowStretch(barRow, 1);
    grid->setColumnStretch(5, 1);
    // Done after the rows are complete, when the grid has given each noted control its final
    // parent.
    for (QWidget *control : std::as_const(rings))
        new FocusRing(control);
}
