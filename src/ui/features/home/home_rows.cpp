/*
 * Builds the list rows of the home page for orders, systems and errors. Each public builder makes
 * its parts without a parent and hands them to one shared helper, which arranges them and ties
 * them to the new row; the row itself belongs to the parent passed in. The builders then set an
 * accessible name that joins the row's texts into one phrase. The rows are snapshots: they keep no
 * link to the entity, so a change needs a new row.
 */
#include "ui/features/home/home_rows.h"

#include "ui/widgets/elided_label.h"
#include "ui/widgets/icon_square.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/reachability_line.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"
#include "domain/entities/patient.h"
#include "domain/entities/system.h"
#include "domain/entities/patient_state.h"
#include "ui/features/home/state_badge.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/staff_error_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The dot is not ASCII, so the text goes through fromUtf8 wherever it is used.
constexpr const char *Separator = " · ";

QFont nameFont(const Theme &theme)
{
    QFont font = ThemeFonts::body(theme.fontBody);
    font.setWeight(QFont::Medium);
    return font;
}

/// A row: an optional leading widget, the two lines of text, an optional trailing widget.
QWidget *row(QWidget *leading, QWidget *title, QWidget *detail, QWidget *trailing, QWidget *parent)
{
    const Theme theme;
    auto *widget = new QWidget(parent);
    // From here the row owns its parts and deletes them with itself. The leading and trailing
    // widgets may be null.
    for (QWidget *part : {leading, title, detail, trailing}) {
        if (part)
            part->setParent(widget);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(detail);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, theme.spacingMedium - 2, 0, theme.spacingMedium - 2);
    layout->setSpacing(theme.spacingMedium);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignTop);
    // The texts take the spare width, which keeps a trailing widget at the right edge.
    layout->addLayout(texts, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return widget;
}

QWidget *caption(const QString &text, const Theme &theme)
{
    auto *label = new ElidedLabel(text, 1);
    label->setFont(ThemeFonts::monospace(theme.fontCaption));
    label->setColor(theme.textMuted);
    return label;
}

QWidget *title(const QString &text, const Theme &theme)
{
    auto *label = new ElidedLabel(text, 1);
    label->setFont(nameFont(theme));
    label->setColor(theme.text);
    return label;
}

} // namespace

// Used for the visible title as well as the accessible name, so both give the patient in the same
// form.
QString HomeRows::patientName(const Patient &order)
{
    return order.lastname + QStringLiteral(", ") + order.firstname;
}

QWidget *HomeRows::order(const Patient &order, QWidget *parent)
{
    const Theme theme;
    // The same visual supplies the badge and the state in the accessible name, so the two cannot
    // differ.
    const StateVisual visual = StateVisual::of(tryFromSqlValue(order.state), theme);
    QWidget *widget = row(nullptr, title(patientName(order), theme),
                          caption(order.bvs + QString::fromUtf8(Separator) + order.patid, theme),
                          new StateBadge(visual), parent);
    // The four texts go into one arg call, which replaces all markers in a single pass; with
    // chained calls a "%2" inside a name would be taken for a marker.
    widget->setAccessibleName(QStringLiteral("%1, %2, %3, %4").arg(patientName(order), order.patid, order.bvs, visual.label));
    return widget;
}

QWidget *HomeRows::system(const System &system, const std::optional<Reachability> &reachability, QWidget *parent)
{
    const Theme theme;
    // A missing and an empty interface both read as VDDS. The optional is tested before it is
    // dereferenced.
    const QString interface =
        system.bvsInterface && !system.bvsInterface->isEmpty() ? *system.bvsInterface : QStringLiteral("VDDS");
    // Under the caption, so a long name keeps the row's width in the narrow card.
    auto *details = new QWidget;
    auto *state = new ReachabilityLine(details);
    state->setState(reachability);
    // Without a reachability value the line is hidden and takes no space in the layout.
    state->setVisible(reachability.has_value());
    auto *lines = new QVBoxLayout(details);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(caption(system.bvs + QString::fromUtf8(Separator) + interface, theme));
    lines->addWidget(state);
    QWidget *widget = row(new IconSquare(Icon::Computer, theme.accentSubtle, theme.accentStrong, 28),
                          title(system.name, theme), details, nullptr, parent);
    QString name = QStringLiteral("%1, %2, %3").arg(system.name, system.bvs, interface);
    // Reads the text that setState produced above. For name A and system B without an interface
    // the result is "A, B, VDDS", and a known reachability adds its text as a fourth part.
    if (reachability)
        name += QStringLiteral(", ") + state->text();
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(state->accessibleDescription());
    widget->setToolTip(state->toolTip());
    return widget;
}

// Puts the sentence for staff above the stored error text it was derived from.
QWidget *HomeRows::error(const Patient &order, QWidget *parent)
{
    const Theme theme;
    auto *icon = new QLabel;
    icon->setPixmap(Icons::icon(Icon::ErrorOutline, theme.danger).pixmap(18, 18));
    // An order without an error text is treated like one with an empty text, so the row is built
    // in either case.
    const QString stored = order.errortext.value_or(QString());
    const QString sentence = StaffErrorText::sentence(stored);
    auto *texts = new QWidget;
    auto *said = new ElidedLabel(sentence, 2, texts);
    said->setFont(ThemeFonts::body(theme.fontCaption));
    said->setColor(theme.text);
    auto *detail = new ElidedLabel(stored, 2, texts);
    detail->setFont(ThemeFonts::body(theme.fontErrorDetail));
    detail->setColor(theme.textMuted);
    auto *lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(said);
    lines->addWidget(detail);
    QWidget *widget = row(icon, title(patientName(order), theme), texts, nullptr, parent);
    // Tool tip and accessible name are made from the whole stored text, not from what the label
    // has room for.
    widget->setToolTip(OrderCardText::toolTip(stored));
    widget->setAccessibleName(QStringLiteral("%1: %2 (Fehlertext: %3)").arg(patientName(order), sentence, stored));
    return widget;
}
