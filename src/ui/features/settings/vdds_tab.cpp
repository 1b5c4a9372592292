/*
 * Connects the search-window box and the Scanora path field to the settings form. User input goes
 * into the form at once through the two signal handlers, while showForm() carries values the other
 * way, from the form to the widgets. The form decides which number is valid, and the box shows
 * what the form kept.
 */
#include "ui/features/settings/vdds_tab.h"

#include "ui/widgets/number_box.h"
#include "ui/widgets/theme.h"
#include "ui/features/settings/path_field.h"
#include "ui/features/settings/settings_form.h"
#include "ui/features/settings/tab_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char *const SearchWindowLabel = "Suchfenster Aufträge (Tage)";
const char *const DaysText = "Tage";
const char *const ScanoraLabel = "Scanora-Schnittstelle";
const char *const ScanoraPlaceholder = "Pfad zum Scanora-Interface (optional)";
constexpr int SearchWindowWidth = 140;
constexpr int SmallStep = 1;
// Steps are in days, so the large one moves by a week.
constexpr int LargeStep = 7;
/// Days may be typed with a fraction; saving rounds them.
constexpr int SearchWindowDecimals = 2;

} // namespace

VddsTab::VddsTab(SettingsForm &form, FilePicker &picker, BlockingIo io, std::chrono::milliseconds debounce,
                 QWidget *parent)
    : QWidget(parent)
    , m_form(form)
    , m_searchWindow(new NumberBox)
    , m_scanora(new PathField(QString::fromUtf8(ScanoraLabel), QString::fromUtf8(ScanoraPlaceholder), {}, picker,
                              std::move(io), debounce))
{
    const Theme theme;
    auto *body = new TabColumn(this);

    auto *label = new QLabel(QString::fromUtf8(SearchWindowLabel));
    label->setBuddy(m_searchWindow);
    m_searchWindow->setFixedWidth(SearchWindowWidth);
    // The same bounds the form clamps to, so box and form agree on the range.
    m_searchWindow->setRange(SettingsForm::SearchWindowMinimum, SettingsForm::SearchWindowMaximum);
    m_searchWindow->setSteps(SmallStep, LargeStep);
    m_searchWindow->setDecimals(SearchWindowDecimals);
    auto *row = new QHBoxLayout;
    row->setSpacing(theme.spacingSmall);
    row->addWidget(m_searchWindow);
    row->addWidget(new QLabel(QString::fromUtf8(DaysText)));
    row->addStretch();
    auto *searchWindow = new QVBoxLayout;
    searchWindow->setSpacing(theme.spacingXSmall);
    searchWindow->addWidget(label);
    searchWindow->addLayout(row);

    // The label, box and path field were made without a parent; adding them to the column's layout
    // gives them one.
    body->column()->addLayout(searchWindow);
    body->column()->addWidget(m_scanora);
    body->column()->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);

    // The value is read back because the form may not keep the entry as typed: 400 is stored and
    // shown as 365, and an emptied box (NaN) shows the previous number again.
    connect(m_searchWindow, &NumberBox::entered, this, [this](double entry) {
        m_form.enterSearchWindow(entry);
        m_searchWindow->setValue(m_form.searchWindow());
    });
    // Passed on untrimmed; settingRow() trims it when saving.
    connect(m_scanora, &PathField::textChanged, this, [this](const QString &text) { m_form.scanoraPath = text; });
}

// The tab does not watch the form, so this has to be called after each load for the widgets to
// show the new values.
void VddsTab::showForm()
{
    m_searchWindow->setValue(m_form.searchWindow());
    m_scanora->setText(m_form.scanoraPath);
}
