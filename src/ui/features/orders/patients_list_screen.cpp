/*
 * Builds the order page's widgets and turns store streams, key presses and button clicks into
 * model and selection changes. Two watched streams, orders and systems, feed the model; nearly
 * every change then ends in _rebuild, which derives the body, the count and the three button
 * actions from current state. Selection, filter and the running button are the shared state behind
 * that. Send, fetch and delete each make a plan from the selection and hand it to _runOrders, a
 * coroutine that locks the buttons, may ask a question, awaits the run and unlocks them.
 * Coroutines hold the page through a QPointer and recheck it after each wait.
 */
#include "ui/features/orders/patients_list_screen.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/reachability_service.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/drop_down.h"
#include "ui/widgets/german_number.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/key_hint.h"
#include "ui/widgets/page_body.h"
#include "ui/widgets/page_header.h"
#include "ui/widgets/submenu_delay_style.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toast_manager.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/view_preferences.h"
#include "ui/widgets/wrap_row.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "domain/repositories/i_patient_repository.h"
#include "ui/features/orders/delete_plan.h"
#include "ui/features/orders/order_actions.h"
#include "ui/features/orders/order_card_delegate.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/order_list_view.h"
#include "ui/features/orders/patients_list_model.h"
#include "ui/features/orders/send_plan.h"
#include "ui/features/orders/staff_error_text.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Appended to the row count as it stands, hence the leading space: 12 rows read "12
// Auftrag/Aufträge", and a single row uses the same double form.
const QString OrdersWord = QStringLiteral(" Auftrag/Aufträge");
constexpr std::chrono::milliseconds SubmenuDelay{450};

// Maps BVS id to display name for the cards and the conflict question. Insert replaces, so if two
// systems carry the same id, the later one in the list gives the name.
QHash<QString, QString> namesOf(const QList<System> &systems)
{
    QHash<QString, QString> names;
    for (const System &system : systems)
        names.insert(system.bvs, system.name);
    return names;
}

} // namespace

// Hands over to the other constructor with the default periods, so both share one setup path.
PatientsListScreen::PatientsListScreen(Dependencies dependencies, QWidget *parent)
    : PatientsListScreen(std::move(dependencies), Timing(), parent)
{
}

// The order of steps matters: the list view needs the model, the shortcuts need m_delete from the
// tool row, and the stream callbacks end in _rebuild, which touches the body, the count and all
// three buttons. Subscribing therefore comes after every widget exists.
PatientsListScreen::PatientsListScreen(Dependencies dependencies, Timing timing, QWidget *parent)
    : QWidget(parent)
    , m_dependencies(std::move(dependencies))
    , m_model(new PatientsListModel(this))
{
    const Theme theme;
    setAccessibleName(QStringLiteral("Aufträge"));

    // Built in reading order, which is the order Tab goes: header, tool row, then the list.
    QWidget *header = _buildHeader();
    QWidget *tools = _buildToolRow();
    // Reads the services from m_dependencies, because the constructor's own parameter has been
    // moved from by now.
    m_list = new OrderListView(m_model, timing.pulsePeriod, m_dependencies.services.io);
    m_body = new PageBody(m_list, this);
    if (m_dependencies.preferences)
        m_list->setCompact(m_dependencies.preferences->compactCards());

    auto *content = new QVBoxLayout;
    content->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingSmall);
    content->setSpacing(theme.spacingMedium);
    content->addWidget(header);
    content->addWidget(tools);
    content->addWidget(m_body, 1);

    // Beyond a comfortable width the cards would only stretch their steppers apart: the
    // column stops growing and the room left goes to both sides alike.
    auto *column = new QWidget(this);
    column->setLayout(content);
    column->setMaximumWidth(theme.contentMaxWidth);
    auto *centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->setSpacing(0);
    centred->addStretch();
    // With stretch factor 1 the column takes the width first; the two factorless stretches share
    // only what lies beyond contentMaxWidth.
    centred->addWidget(column, 1);
    centred->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(centred, 1);
    layout->addWidget(_buildStatusBar());

    m_toasts = new ToastManager(this, timing.toastDuration);

    _addShortcuts();

    connect(m_list, &OrderListView::tapped, this, &PatientsListScreen::_tapSelect);
    connect(m_list, &OrderListView::menuRequested, this, &PatientsListScreen::_showMenu);

    // A failing systems stream counts as an empty list: names and filter entries go, a set filter
    // falls back to all systems, and the orders stay on screen.
    m_systemsSubscription = m_dependencies.systemDao->watchAll(
        this, [this](QList<System> systems) { _onSystems(std::move(systems)); },
        [this](std::exception_ptr) { _onSystems({}); });
    if (m_dependencies.reachability) {
        // Reachability is recomputed both here, when a state changes, and in _onSystems, when the
        // list of systems changes.
        connect(m_dependencies.reachability, &ReachabilityService::changed, this,
                &PatientsListScreen::_showReachability);
    }
    _subscribeOrders();
    _rebuild();
}

PatientsListScreen::~PatientsListScreen()
{
    // A run awaiting a dialog resumes here and sees that the page is going.
    m_leaving = true;
    // Both streams end before the dialog is rejected, since that can resume _runOrders. The
    // QPointer there is still set while this destructor body runs, so m_leaving is what tells the
    // coroutine to stop.
    m_ordersSubscription.cancel();
    m_systemsSubscription.cancel();
    if (m_dialog)
        m_dialog->reject();
}

// Must run after _buildToolRow, because it reads the label of m_delete and sets its tool tip.
void PatientsListScreen::_addShortcuts()
{
    // Window-wide, so they work wherever the focus is on the page; an open question holds
    // them back.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            &PatientsListScreen::focusSearch);
    connect(new QShortcut(QKeySequence(Qt::Key_Delete), this), &QShortcut::activated, this, [this] {
        // Delete takes the same way as a click, so the conditions _rebuild set for the button also
        // hold for the key.
        if (m_delete->isEnabled())
            m_delete->click();
    });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this), &QShortcut::activated, this,
            &PatientsListScreen::selectAll);
    m_delete->setToolTip(KeyHint::withKeys(m_delete->label(), KeyHint::Delete));
}

void PatientsListScreen::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old term lets the next typed character replace it.
    m_search->selectAll();
}

void PatientsListScreen::selectAll()
{
    // Takes only the displayed orders, so with a filter or search in force the others are not
    // added.
    m_selection.selectAll(m_model->displayed());
    _selectionChanged();
}

QWidget *PatientsListScreen::_buildHeader()
{
    auto *header = new PageHeader(QStringLiteral("Aufträge"), this);
    m_filter = new DropDown(header);
    m_filter->setAccessibleName(QStringLiteral("System"));
    m_filter->setMinimumWidth(200);
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // QComboBox sends activated only when the user chooses, not when _fillFilter sets the index in
    // code.
    connect(m_filter, &QComboBox::activated, this, [this](int position) {
        const QVariant bvs = m_filter->itemData(position);
        // "Alle Systeme" is added without item data, so its QVariant is invalid and becomes
        // nullopt, meaning no filter. Each system entry carries its BVS id and gives a filter
        // value.
        m_model->setBvsFilter(bvs.isValid() ? std::optional<QString>(bvs.toString()) : std::nullopt);
        _filterChanged();
    });
    // No systems have arrived at this point, so the box starts with "Alle Systeme" alone;
    // _onSystems fills it again later.
    _fillFilter();

    const Theme theme;
    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(QStringLiteral("Name oder PatID suchen"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::icon(Icon::Search, theme.textMuted), QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(240);
    m_search->setMaximumWidth(360);
    // Runs on each change of the text, including the clear button, so the list narrows while
    // typing.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setSearch(text);
        _filterChanged();
    });
    m_search->setToolTip(KeyHint::withKeys(m_search->placeholderText(), KeyHint::Find));

    header->addAction(m_search);
    header->addAction(m_filter);
    // Reading order: the search stands left of the filter, which was made first.
    QWidget::setTabOrder(m_search, m_filter);
    return header;
}

QWidget *PatientsListScreen::_buildToolRow()
{
    const Theme theme;
    auto *tools = new QWidget(this);
    m_showHidden = new ToggleSwitch(tools);
    auto *label = new QLabel(QStringLiteral("Ausgeblendete anzeigen"), tools);
    label->setBuddy(m_showHidden);
    m_showHidden->setAccessibleName(label->text());
    connect(m_showHidden, &ToggleSwitch::toggled, this, [this](bool on) {
        // The value must be stored before _subscribeOrders is called, which reads it to choose the
        // stream.
        m_showHiddenValue = on;
        _subscribeOrders();
    });

    m_send = new IconLabelButton(Icon::Send, QStringLiteral("Senden an BVS"), tools);
    m_fetch = new IconLabelButton(Icon::Download, QStringLiteral("Bilder holen"), tools);
    m_delete = new IconLabelButton(Icon::Delete, QStringLiteral("Löschen"), tools);
    m_delete->setLabelColor(theme.danger);

    auto *hiddenGroup = new QWidget(tools);
    auto *hiddenRow = new QHBoxLayout(hiddenGroup);
    hiddenRow->setContentsMargins(0, 0, 0, 0);
    hiddenRow->setSpacing(theme.spacingSmall);
    hiddenRow->addWidget(m_showHidden);
    hiddenRow->addWidget(label);
    // Keeps the switch and its caption together on the left when the group is given more width
    // than it needs.
    hiddenRow->addStretch();
    auto *actionGroup = new QWidget(tools);
    auto *actionRow = new QHBoxLayout(actionGroup);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(theme.spacingSmall);
    for (QWidget *action : {static_cast<QWidget *>(m_send), static_cast<QWidget *>(m_fetch),
                            static_cast<QWidget *>(m_delete)})
        actionRow->addWidget(action);
    // In a narrow window the actions go onto a line of their own rather than cut their labels.
    auto *row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new WrapRow(hiddenGroup, actionGroup, theme.spacingSmall, tools));
    return tools;
}

QWidget *PatientsListScreen::_buildStatusBar()
{
    const Theme theme;
    auto *bar = new QWidget(this);
    auto *line = new QFrame(bar);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::WindowText, theme.stroke);
    line->setPalette(linePalette);

    // Read once while the page is built; nothing here updates the dot or text later. An unset
    // value is shown like false: red dot and "inaktiv".
    const bool running = m_dependencies.processingRunning.value_or(false);
    m_statusDot = new QLabel(bar);
    m_statusDot->setPixmap(Icons::icon(Icon::Circle, running ? theme.success : theme.danger).pixmap(10, 10));
    m_statusText = new QLabel(running ? QStringLiteral("Hintergrundservice aktiv")
                                      : QStringLiteral("Hintergrundservice inaktiv"),
                              bar);
    m_count = new QLabel(bar);
    QFont small = m_statusText->font();
    small.setPixelSize(theme.fontCaption);
    for (QLabel *label : {m_statusText, m_count}) {
        label->setFont(small);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.textMuted);
        label->setPalette(palette);
    }

    auto *row = new QHBoxLayout;
    row->setContentsMargins(theme.spacingXLarge, theme.spacingXSmall, theme.spacingXLarge, theme.spacingXSmall);
    row->setSpacing(theme.spacingSmall);
    row->addWidget(m_statusDot);
    row->addWidget(m_statusText);
    row->addStretch();
    row->addWidget(m_count);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(line);
    column->addLayout(row);
    return bar;
}

QString PatientsListScreen::statusText() const
{
    return m_statusText->text();
}

QString PatientsListScreen::countText() const
{
    return m_count->text();
}

QString PatientsListScreen::message() const
{
    return m_body->message();
}

bool PatientsListScreen::isLoading() const
{
    return m_body->isLoading();
}

void PatientsListScreen::showProcessingError(const ProcessingError &error)
{
    // Section 0 to 0 is the text before the first line break: "Timeout\nDetails" gives "Timeout",
    // and a message without a break is kept whole.
    const QString message = error.message.section(QLatin1Char('\n'), 0, 0);
    InfoBar *toast =
        m_toasts->show(Theme::Severity::Error, error.patientName, StaffErrorText::sentence(message), message);
    toast->setToolTip(OrderCardText::toolTip(message));
}

// Called at the start and on every flip of the hidden switch. The new subscription is assigned
// over the old one, so the page holds one order stream at a time.
void PatientsListScreen::_subscribeOrders()
{
    // The list on screen stays until the other source delivers, so switching keeps the view.
    const auto onList = [this](QList<Patient> orders) { _onOrders(std::move(orders)); };
    const auto onError = [this](std::exception_ptr failure) { _onOrdersFailed(std::move(failure)); };
    m_ordersSubscription = m_showHiddenValue ? m_dependencies.patientDao->watchAllIncludingHidden(this, onList, onError)
                                             : m_dependencies.patientDao->watchAll(this, onList, onError);
}

void PatientsListScreen::_onOrders(QList<Patient> orders)
{
    // A delivery ends an earlier failure; until one comes, _rebuild keeps showing the error text,
    // even after a filter change or a switch to the other stream.
    m_ordersFailure.reset();
    m_model->setOrders(std::move(orders));
    // Collected after setOrders, so the delegate is told the orders displayed now and not those of
    // the previous list.
    QSet<QString> keys;
    for (const Patient &order : m_model->displayed())
        keys.insert(order.pkUuid);
    m_list->cardDelegate()->retainOrders(keys);
    _rebuild();
}

void PatientsListScreen::_onOrdersFailed(std::exception_ptr failure)
{
    // Storing the text is what puts _rebuild into its error state; the model keeps the orders it
    // had.
    m_ordersFailure = describeException(failure);
    LogService::w(QStringLiteral("PatientsListScreen: orders stream failed"), *m_ordersFailure);
    _rebuild();
}

// m_systems is replaced first because the following steps read it. _fillFilter comes before
// _rebuild since it may drop the filter, which changes the rows that _rebuild counts.
void PatientsListScreen::_onSystems(QList<System> systems)
{
    m_systems = std::move(systems);
    m_model->setSystemNames(namesOf(m_systems));
    _showReachability();
    _fillFilter();
    _rebuild();
}

void PatientsListScreen::_showReachability()
{
    if (!m_dependencies.reachability)
        return;
    // Orders name their system by its BVS id.
    QSet<QString> unreachable;
    for (const System &system : std::as_const(m_systems)) {
        // The service knows a system by its pkUuid, while the set handed to the model holds BVS
        // ids. A system without a known state is left out of the set and so is not marked
        // unreachable.
        const std::optional<Reachability> state = m_dependencies.reachability->state(system.pkUuid);
        if (state && !state->reachable)
            unreachable.insert(system.bvs);
    }
    m_model->setUnreachableSystems(std::move(unreachable));
}

void PatientsListScreen::_fillFilter()
{
    const std::optional<QString> filter = m_model->bvsFilter();
    // Clearing and refilling would otherwise send index changes for a choice the user never made.
    const QSignalBlocker blocker(m_filter);
    m_filter->clear();
    m_filter->addItem(QStringLiteral("Alle Systeme"));
    // Index 0 is "Alle Systeme", so 0 can also stand for "filter not found". With systems A and B
    // and the filter on B, the box holds three entries once B is added and current becomes 2.
    int current = 0;
    for (const System &system : std::as_const(m_systems)) {
        m_filter->addItem(system.name, system.bvs);
        if (filter && *filter == system.bvs)
            current = m_filter->count() - 1;
    }
    // A filter whose system is gone would hide every order behind an entry nobody can see.
    if (filter && current == 0)
        m_model->setBvsFilter(std::nullopt);
    m_filter->setCurrentIndex(current);
}

// Expects the model to hold the new filter or search already. The selection is not touched, so
// selected ids survive a change of filter.
void PatientsListScreen::_filterChanged()
{
    _rebuild();
    m_list->scrollToTop();
}

QList<Patient> PatientsListScreen::_selectedDisplayed() const
{
    // Worked out anew on each call, so a plan made at the click sees the list as it is then.
    return m_selection.selectedOf(m_model->displayed());
}

// Safe to repeat at any time, as it derives everything from current state and keeps nothing of its
// own. Whoever changes the orders, systems, filter, selection or running button must call it
// afterwards, or the page shows old counts and actions.
void PatientsListScreen::_rebuild()
{
    // The order of the cases decides: an error wins over a list still held from before, and an
    // arrived list without rows gets the message, also when the filter or search leaves none. The
    // ring remains for the time before the first delivery.
    if (m_ordersFailure)
        m_body->showMessage(QStringLiteral("Fehler: ") + *m_ordersFailure);
    else if (m_model->hasOrders() && m_model->rowCount() == 0)
        m_body->showMessage(QStringLiteral("Keine Aufträge vorhanden."));
    else if (m_model->hasOrders())
        m_body->showContent();
    else
        m_body->showRing();
    m_count->setText(GermanNumber::format(m_model->rowCount()) + OrdersWord);

    const QPointer<PatientsListScreen> self(this);
    // While one run is on, all three buttons get an empty action, but only the one that started it
    // is shown busy.
    const bool idle = m_runningButton == nullptr;
    const QList<Patient> selected = _selectedDisplayed();
    const QSet<QString> vdds = OrderActions::vddsSystems(m_systems);
    m_send->setAction(idle && OrderActions::canSend(selected) ? std::function<void()>([self] { _sendToBvs(self); })
                                                              : std::function<void()>());
    m_fetch->setAction(idle && OrderActions::canFetch(selected, vdds)
                           ? std::function<void()>([self] { _fetchImages(self); })
                           : std::function<void()>());
    // Delete is judged by the selected ids, whereas send and fetch are judged by the selected
    // orders on display.
    m_delete->setAction(idle && OrderActions::canDelete(m_selection.ids())
                            ? std::function<void()>([self] { _deleteSelected(self); })
                            : std::function<void()>());
    for (IconLabelButton *button : {m_send, m_fetch, m_delete})
        button->setBusy(button == m_runningButton);
}

void PatientsListScreen::_selectionChanged()
{
    // The model needs the new ids to mark the cards; the rebuild then adjusts the buttons to them.
    m_model->setSelection(m_selection.ids());
    _rebuild();
}

void PatientsListScreen::_setRunning(IconLabelButton *button)
{
    m_runningButton = button;
    // Rebuilding before the signal means that listeners to runFinished find the buttons already
    // unlocked.
    _rebuild();
    if (!button)
        Q_EMIT runFinished();
}

void PatientsListScreen::_tapSelect(int row, Qt::KeyboardModifiers modifiers)
{
    // The row counts within displayed(), so the same list must be passed here for the tap to meet
    // the right order.
    m_selection.tap(m_model->displayed(), row, modifiers);
    _selectionChanged();
}

void PatientsListScreen::_showMenu(int row, QPoint globalPosition)
{
    // The row may no longer exist when the request arrives, for instance after a new delivery.
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (m_menu)
        m_menu->close();
    // A copy, and the actions below capture its key instead of the row, so a delivery while the
    // menu is open cannot redirect them to another order.
    const Patient order = m_model->order(row);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Auftrag"));
    menu->setStyle(new SubmenuDelayStyle(SubmenuDelay, menu));
    QMenu *targets = menu->addMenu(QStringLiteral("Ziel-BVS ändern zu …"));
    IPatientRepository *patients = m_dependencies.services.patients;
    for (const System &system : std::as_const(m_systems)) {
        // The order's present system is no target: with systems A, B and C and an order at A, the
        // submenu offers B and C. If nothing is left, one disabled entry says so.
        if (system.bvs == order.bvs)
            continue;
        QAction *action = targets->addAction(system.name);
        connect(action, &QAction::triggered, this,
                [patients, key = order.pkUuid, bvs = system.bvs] { _changeBvs(patients, key, bvs); });
    }
    if (targets->actions().isEmpty())
        targets->addAction(QStringLiteral("Keine anderen Systeme"))->setEnabled(false);
    if (order.errortext && !order.errortext->isEmpty()) {
        // The card shows the error on one line, often cut; staff pass the whole text on.
        connect(menu->addAction(QStringLiteral("Fehlertext kopieren")), &QAction::triggered, this,
                [text = *order.errortext] { QGuiApplication::clipboard()->setText(text); });
    }
    m_menu = menu;
    // Right-aligned with the button, so the menu stays over the card it belongs to.
    menu->popup(globalPosition - QPoint(menu->sizeHint().width(), 0));
}

// Gives a run its stop signal. Both checks are needed: the pointer turns null once the page is
// destroyed, and m_leaving already holds during its destructor.
OrderRuns::Proceed PatientsListScreen::_proceedWhile(QPointer<PatientsListScreen> self)
{
    return [self] { return self && !self->_isGone(); };
}

QCoro::Task<> PatientsListScreen::_runOrders(QPointer<PatientsListScreen> self, IconLabelButton *button,
                                             std::optional<Question> question, StartRun start, QString failure)
{
    try {
        // Set before the question, so the buttons are locked while the dialog is open and no
        // second run can start.
        self->_setRunning(button);
        if (question) {
            auto *dialog = new ConfirmDialog(question->title, question->text, question->cancel, question->confirm,
                                             self, question->defaultChoice, question->tone);
            self->m_dialog = dialog;
            // Kept as a named task and moved into co_await, as are the run below and the write in
            // _changeBvs; PortraitCache::_decode gives the reason.
            auto asking = ConfirmDialog::ask(dialog);
            const bool confirmed = co_await std::move(asking);
            // Leaving the page answers an open question with no.
            if (!self || self->_isGone())
                co_return;
            if (!confirmed) {
                // A no unlocks the buttons and keeps the selection, so the staff can choose
                // another action for the same orders.
                self->_setRunning(nullptr);
                co_return;
            }
        }
        // The run owns what it needs: it may go on after the page is gone.
        auto run = start();
        // The closure in start is a parameter of this coroutine and lives in its frame, so the
        // services and orders it captured last until the run is over.
        const bool completed = co_await std::move(run);
        _runEnded(self, completed);
    } catch (...) {
        _runFailed(self, failure);
    }
}

void PatientsListScreen::_runEnded(QPointer<PatientsListScreen> self, bool completed)
{
    // A run stopped because the page is being left changes nothing on it.
    if (!completed || !self || self->_isGone())
        return;
    // The selection is cleared while the running button is still set, so the first rebuild keeps
    // everything locked; _setRunning then unlocks and signals the end.
    self->m_selection.clear();
    self->_selectionChanged();
    self->_setRunning(nullptr);
}

void PatientsListScreen::_runFailed(QPointer<PatientsListScreen> self, const QString &what)
{
    // Must be called from inside a catch block, because std::current_exception is null elsewhere.
    // Unlike a completed run, a failed one leaves the selection as it was.
    LogService::e(what, describeException(std::current_exception()));
    if (self && !self->_isGone())
        self->_setRunning(nullptr);
}

void PatientsListScreen::_sendToBvs(QPointer<PatientsListScreen> self)
{
    // The plan is a snapshot of selection and systems at the click; orders arriving while the
    // question is open do not change what is sent.
    const SendPlan plan(self->_selectedDisplayed(), OrderActions::vddsSystems(self->m_systems));
    if (plan.candidates().isEmpty())
        return;
    std::optional<Question> question;
    // Without a conflict the question stays empty and sending starts at once. This one uses the
    // Question defaults, so confirming is the preset choice.
    if (plan.hasConflict())
        question = Question{SendPlan::conflictTitle(), plan.conflictText(namesOf(self->m_systems)),
                            SendPlan::cancelLabel(), SendPlan::confirmLabel()};
    _runOrders(self, self->m_send, std::move(question),
               [services = self->m_dependencies.services, orders = plan.ordersToSend(), proceed = _proceedWhile(self)] {
                   return OrderRuns::send(services, orders, proceed);
               },
               QStringLiteral("Sending orders failed"));
}

void PatientsListScreen::_fetchImages(QPointer<PatientsListScreen> self)
{
    const QList<Patient> plan =
        OrderActions::fetchPlan(self->_selectedDisplayed(), OrderActions::vddsSystems(self->m_systems));
    if (plan.isEmpty())
        return;
    // Fetching asks nothing, hence nullopt, but it takes the stop check, so leaving the page can
    // end it early.
    _runOrders(self, self->m_fetch, std::nullopt,
               [services = self->m_dependencies.services, plan, proceed = _proceedWhile(self)] {
                   return OrderRuns::fetch(services, plan, proceed);
               },
               QStringLiteral("Fetching image information failed"));
}

void PatientsListScreen::_deleteSelected(QPointer<PatientsListScreen> self)
{
    // Takes both the displayed selected orders and all selected ids; only the resulting keys go
    // into the run.
    const DeletePlan plan(self->_selectedDisplayed(), self->m_selection.ids());
    if (plan.isEmpty())
        return;
    // Once confirmed, deleting runs to its end even when the page is left: half a deletion
    // would only leave the practice wondering which orders are still there.
    _runOrders(self, self->m_delete,
               // A stray Enter must not delete: "Abbrechen" is the default choice.
               Question{DeletePlan::title(), plan.confirmText(), DeletePlan::cancelLabel(), DeletePlan::confirmLabel(),
                        ConfirmDialog::DefaultChoice::Cancel, ConfirmDialog::Tone::Danger},
               [services = self->m_dependencies.services, keys = plan.keys()] {
                   return OrderRuns::remove(services, keys);
               },
               QStringLiteral("Deleting orders failed"));
}

QCoro::Task<> PatientsListScreen::_changeBvs(IPatientRepository *patients, QString key, QString bvs)
{
    // Touches no screen: the page may be gone when the store answers; the watched list
    // brings the change to the card.
    try {
        // Static and without a page pointer: the repository, key and BVS id are all it needs, and
        // a failure is only logged.
        auto writing = patients->updateBvs(key, bvs);
        co_await std::move(writing);
    } catch (...) {
        LogService::w(QStringLiteral("PatientsListScreen: cannot change the BVS of order ") + key,
                      describeException(std::current_exception()));
    }
}
