#include "control_gallery.h"

#include "core/widgets/elided_label.h"
#include "core/widgets/icon_label_button.h"
#include "core/widgets/icon_square.h"
#include "core/widgets/info_bar.h"
#include "core/widgets/progress_ring.h"
#include "core/widgets/status_dot.h"
#include "core/widgets/styled_label.h"
#include "core/widgets/theme.h"
#include "core/widgets/theme_fonts.h"
#include "core/widgets/toggle_switch.h"
#include "domain/entities/patient_state.h"
#include "features/home/section_card.h"
#include "features/home/state_badge.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>

namespace {

/// Draws the widget as if the mouse were over it.
QWidget *hovered(QWidget *widget)
{
    widget->setAttribute(Qt::WA_UnderMouse);
    return widget;
}

QWidget *disabled(QWidget *widget)
{
    widget->setEnabled(false);
    return widget;
}

IconLabelButton *iconButton(const QString &label, bool busy = false)
{
    auto *button = new IconLabelButton(Icon::Refresh, label);
    button->setAction([] {});
    button->setBusy(busy);
    return button;
}

QPushButton *defaultButton(const QString &label)
{
    auto *button = new QPushButton(label);
    button->setDefault(true);
    return button;
}

/// A button that stays pressed, as the log page's level filters do.
QPushButton *filterButton(bool on)
{
    auto *button = new QPushButton(QStringLiteral("Warnungen"));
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

} // namespace

ControlGallery::ControlGallery(QWidget *parent)
    : QWidget(parent)
{
    const Theme theme;
    setAutoFillBackground(true);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    grid->setHorizontalSpacing(theme.spacingLarge);
    grid->setVerticalSpacing(theme.spacingMedium);

    const QStringList columns = {QString(), QStringLiteral("Normal"), QStringLiteral("Hover"),
                                 QStringLiteral("Deaktiviert"), QStringLiteral("Beschäftigt / an")};
    for (int column = 1; column < columns.size(); ++column) {
        QFont header = ThemeFonts::body(theme.fontCaption);
        header.setWeight(QFont::DemiBold);
        grid->addWidget(StyledLabel::create(columns.at(column), header, theme.textMuted, this), 0, column);
    }
    int row = 1;
    const auto addRow = [&](const QString &name, QList<QWidget *> widgets) {
        grid->addWidget(StyledLabel::create(name, ThemeFonts::body(theme.fontBody), theme.text, this), row, 0);
        for (int column = 0; column < widgets.size(); ++column) {
            if (widgets.at(column))
                grid->addWidget(widgets.at(column), row, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++row;
    };

    addRow(QStringLiteral("IconLabelButton"), {iconButton(QStringLiteral("Aktualisieren")),
                                                hovered(iconButton(QStringLiteral("Aktualisieren"))),
                                                disabled(iconButton(QStringLiteral("Aktualisieren"))),
                                                iconButton(QStringLiteral("Aktualisieren"), true)});
    addRow(QStringLiteral("Schaltfläche"), {new QPushButton(QStringLiteral("Abbrechen")),
                                             hovered(new QPushButton(QStringLiteral("Abbrechen"))),
                                             disabled(new QPushButton(QStringLiteral("Abbrechen"))), nullptr});
    addRow(QStringLiteral("Hauptaktion"), {defaultButton(QStringLiteral("Speichern")),
                                            hovered(defaultButton(QStringLiteral("Speichern"))),
                                            disabled(defaultButton(QStringLiteral("Speichern"))), nullptr});
    addRow(QStringLiteral("Filterknopf"), {filterButton(false), hovered(filterButton(false)),
                                            disabled(filterButton(false)), filterButton(true)});
    addRow(QStringLiteral("Eingabefeld"), {new QLineEdit(QStringLiteral("\\\\server\\sidexis\\eingang.sdx")),
                                            hovered(new QLineEdit(QStringLiteral("STATION1"))),
                                            disabled(new QLineEdit(QStringLiteral("3000"))), nullptr});
    auto *days = new QSpinBox;
    days->setRange(0, 365);
    days->setValue(7);
    days->setSuffix(QStringLiteral(" Tage"));
    auto *daysDisabled = new QSpinBox;
    daysDisabled->setValue(7);
    addRow(QStringLiteral("Zahlenfeld"), {days, nullptr, disabled(daysDisabled), nullptr});
    addRow(QStringLiteral("Schalter"), {toggle(false), hovered(toggle(false)), disabled(toggle(true)), toggle(true)});
    auto *tabs = new QTabBar;
    for (const char *tab : {"Information", "VDDS", "SIDEXIS", "Service"})
        tabs->addTab(QString::fromUtf8(tab));
    addRow(QStringLiteral("Reiter"), {tabs, nullptr, nullptr, nullptr});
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
    elided->setFixedWidth(260);
    addRow(QStringLiteral("Gekürzter Text"), {elided, nullptr, nullptr, nullptr});

    auto *card = new SectionCard(QStringLiteral("Aktive Aufträge"), true);
    card->setCount(0);
    card->setRows({}, QStringLiteral("Keine aktiven Aufträge."));
    card->setFixedWidth(320);
    auto *focusedCard = new SectionCard(QStringLiteral("Systeme"), true);
    focusedCard->setCount(0);
    focusedCard->setRows({}, QStringLiteral("Kein System konfiguriert."));
    focusedCard->setFixedWidth(320);
    addRow(QStringLiteral("Karte"), {card, nullptr, focusedCard, nullptr});

    int barRow = row;
    for (const Theme::Severity severity : {Theme::Severity::Error, Theme::Severity::Warning, Theme::Severity::Success,
                                           Theme::Severity::Information}) {
        auto *bar = new InfoBar(severity, QStringLiteral("Titel"), QStringLiteral("Ein Hinweis in einer Leiste."),
                                severity != Theme::Severity::Error, this);
        grid->addWidget(bar, barRow++, 0, 1, 5);
    }
    grid->setRowStretch(barRow, 1);
    grid->setColumnStretch(4, 1);
}
