#pragma once

#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/toast_manager.h"
#include "domain/entities/patient.h"
#include "domain/entities/system.h"
#include "store/database/watch_subscription.h"
#include "domain/services/processing_error.h"
#include "ui/features/orders/order_runs.h"
#include "ui/features/orders/order_selection.h"
#include "ui/features/orders/step_pulse.h"

#include <QCoroTask>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <exception>
#include <optional>

class IconLabelButton;
class OrderListView;
class PageBody;
class PatientDao;
class PatientsListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class ReachabilityService;
class SystemDao;
class ToggleSwitch;
class ViewPreferences;

/// "Aufträge": the X-ray orders of the store as cards, not-done first and newest first,
/// with a system filter, a search by name or PatID (Ctrl+F) and a switch for hidden orders. Staff select cards and send their
/// patient data to the imaging systems, fetch the image information or delete them; each
/// card's menu moves its order to another system or copies its error text. The page
/// watches the orders and systems while it lives; leaving it ends selection, filter and
/// streams. A run in progress locks the three buttons; if the page is left meanwhile, the
/// run finishes its current order and stops.
class PatientsListScreen : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        PatientDao *patientDao = nullptr;
        SystemDao *systemDao = nullptr;
        OrderRuns::Services services;
        /// Whether the processing loop ran when the page was opened; none when unknown.
        std::optional<bool> processingRunning;
        /// Which systems can be reached: a waiting order of one that cannot says so on its
        /// card. None: every system counts as reachable.
        const ReachabilityService *reachability = nullptr;
        /// The user's choice of compact cards, read when the page opens. None: full cards.
        const ViewPreferences *preferences = nullptr;
    };
    struct Timing
    {
        std::chrono::milliseconds pulsePeriod = StepPulse::DefaultPeriod;
        std::chrono::milliseconds toastDuration = ToastManager::DefaultDuration;
    };

    explicit PatientsListScreen(Dependencies dependencies, QWidget *parent = nullptr);
    /// With other timing, for tests: pulse period and how long a processing error stays.
    PatientsListScreen(Dependencies dependencies, Timing timing, QWidget *parent = nullptr);
    ~PatientsListScreen() override;

    /// Shows a processing error as a transient bar at the bottom centre: the patient's name,
    /// the staff sentence for the error and, under it and as tool tip, the error's first line.
    void showProcessingError(const ProcessingError &error);

    // What the page shows, for tests and the screenshots.
    PatientsListModel *model() const { return m_model; }
    OrderListView *listView() const { return m_list; }
    QComboBox *filterBox() const { return m_filter; }
    QLineEdit *searchField() const { return m_search; }
    ToggleSwitch *showHiddenSwitch() const { return m_showHidden; }
    IconLabelButton *sendButton() const { return m_send; }
    IconLabelButton *fetchButton() const { return m_fetch; }
    IconLabelButton *deleteButton() const { return m_delete; }
    QString statusText() const;
    QString countText() const;
    /// The text in place of the list ("Keine Aufträge vorhanden.", "Fehler: …"), empty while
    /// the list or the progress ring shows.
    QString message() const;
    bool isLoading() const;
    bool isRunning() const { return m_runningButton != nullptr; }
    const OrderSelection &selection() const { return m_selection; }
    ConfirmDialog *openDialog() const { return m_dialog; }
    QMenu *openMenu() const { return m_menu; }
    ToastManager *toasts() const { return m_toasts; }

    /// Puts the keyboard into the orders search (Strg+F).
    void focusSearch();
    /// Selects every order in the list (Strg+A).
    void selectAll();

    /// A tap on the card at `row` with the given keys, as a click or Space gives it.
    void _tapSelect(int row, Qt::KeyboardModifiers modifiers);
    /// Opens the card's menu with its top right at `globalPosition` (below the menu button).
    void _showMenu(int row, QPoint globalPosition);

Q_SIGNALS:
    /// A send, fetch or delete run ended (completed, cancelled or stopped).
    void runFinished();

private:
    void _addShortcuts();
    QWidget *_buildHeader();
    QWidget *_buildToolRow();
    QWidget *_buildStatusBar();
    void _subscribeOrders();
    void _onOrders(QList<Patient> orders);
    void _onOrdersFailed(std::exception_ptr failure);
    void _onSystems(QList<System> systems);
    void _showReachability();
    void _fillFilter();
    /// After the system filter or the search changed: the list starts again at its top.
    void _filterChanged();
    void _rebuild();
    void _selectionChanged();
    QList<Patient> _selectedDisplayed() const;
    void _setRunning(IconLabelButton *button);
    bool _isGone() const { return m_leaving; }

    /// A question a run asks before it starts.
    struct Question
    {
        QString title;
        QString text;
        QString cancel;
        QString confirm;
        ConfirmDialog::DefaultChoice defaultChoice = ConfirmDialog::DefaultChoice::Confirm;
        ConfirmDialog::Tone tone = ConfirmDialog::Tone::Accent;
    };
    using StartRun = std::function<QCoro::Task<bool>()>;
    /// The course of each of the three runs: `button` shows the run, `question` is asked
    /// first when there is one (no, or leaving the page, ends it), then `start` begins the run
    /// over the orders; a failure is logged as `failure`. Nobody awaits it.
    static QCoro::Task<> _runOrders(QPointer<PatientsListScreen> self, IconLabelButton *button,
                                    std::optional<Question> question, StartRun start, QString failure);
    /// After a run: the selection is cleared and the buttons unlocked, unless it was stopped.
    static void _runEnded(QPointer<PatientsListScreen> self, bool completed);
    /// In a run's catch block: logs the failure and unlocks the buttons.
    static void _runFailed(QPointer<PatientsListScreen> self, const QString &what);
    static void _sendToBvs(QPointer<PatientsListScreen> self);
    static void _fetchImages(QPointer<PatientsListScreen> self);
    static void _deleteSelected(QPointer<PatientsListScreen> self);
    static QCoro::Task<> _changeBvs(IPatientRepository *patients, QString key, QString bvs);
    static OrderRuns::Proceed _proceedWhile(QPointer<PatientsListScreen> self);

    Dependencies m_dependencies;
    PatientsListModel *m_model;
    OrderSelection m_selection;
    QList<System> m_systems;
    bool m_showHiddenValue = false;
    bool m_leaving = false;
    std::optional<QString> m_ordersFailure;
    IconLabelButton *m_runningButton = nullptr;

    QComboBox *m_filter = nullptr;
    QLineEdit *m_search = nullptr;
    ToggleSwitch *m_showHidden = nullptr;
    IconLabelButton *m_send = nullptr;
    IconLabelButton *m_fetch = nullptr;
    IconLabelButton *m_delete = nullptr;
    PageBody *m_body = nullptr;
    OrderListView *m_list = nullptr;
    QLabel *m_statusDot = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_count = nullptr;
    ToastManager *m_toasts = nullptr;
    QPointer<ConfirmDialog> m_dialog;
    QPointer<QMenu> m_menu;

    WatchSubscription m_ordersSubscription;
    WatchSubscription m_systemsSubscription;
};
