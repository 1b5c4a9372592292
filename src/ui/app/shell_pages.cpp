#include "ui/app/shell_pages.h"

#include "ui/app/app_shell.h"
#include "ui/app/navigation_index.h"
#include "ui/app/processing_error_feed.h"
#include "ui/app/service_container.h"
#include "foundation/log/log_service.h"
#include "workflow/processing_service.h"
#include "workflow/reachability_service.h"
#include "workflow/settings_service.h"
#include "store/database/app_database.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "peers/vdds/vdds_init_service.h"
#include "ui/features/admin/log_viewer_screen.h"
#include "ui/features/home/home_screen.h"
#include "ui/features/orders/patients_list_screen.h"
#include "ui/features/systems/systems_screen.h"

ShellPages::ShellPages(ServiceContainer &container, FolderOpener &folderOpener, SettingsPlatform settingsPlatform,
                       ProductInfo product)
    : m_container(container)
    , m_folderOpener(folderOpener)
    , m_settingsPlatform(std::move(settingsPlatform))
    , m_product(std::move(product))
{
}

QWidget *ShellPages::build(int index, AppShell::RestartOperation restart, QWidget *parent) const
{
    QWidget *page = _screen(index, std::move(restart), parent);
    page->setAccessibleName(AppShell::entryLabel(index));
    return page;
}

QWidget *ShellPages::_screen(int index, AppShell::RestartOperation restart, QWidget *parent) const
{
    switch (index) {
    case AppShell::Home: {
        auto *home = new HomeScreen(m_container.database().patientDao(), m_container.database().systemDao(),
                                    m_container.reachabilityService(), &QDateTime::currentDateTime,
                                    HomeScreen::ClockInterval, HomeScreen::RedrawInterval, parent);
        NavigationIndex *navigation = &m_container.navigationIndex();
        QObject::connect(home, &HomeScreen::ordersRequested, navigation, [navigation] { navigation->setValue(AppShell::Orders); });
        QObject::connect(home, &HomeScreen::systemsRequested, navigation, [navigation] { navigation->setValue(AppShell::Systems); });
        return home;
    }
    case AppShell::Orders:
        return _ordersScreen(parent);
    case AppShell::Systems:
        return new SystemsScreen(m_container.database().systemDao(), m_container.reachabilityService(),
                                 m_container.vddsInitService().isRegistrationUnwritten(), parent);
    case AppShell::Log:
        return new LogViewerScreen(LogService::logFile(), m_folderOpener, parent);
    case AppShell::Settings:
        return new SettingsScreen(m_container.settingsService(), m_container.systemRepository(), m_settingsPlatform,
                                  m_product, std::move(restart), SettingsTiming(), parent);
    default:
        return AppShell::placeholderPage(index, parent);
    }
}

QWidget *ShellPages::_ordersScreen(QWidget *parent) const
{
    PatientsListScreen::Dependencies dependencies;
    dependencies.patientDao = &m_container.database().patientDao();
    dependencies.systemDao = &m_container.database().systemDao();
    dependencies.services.patients = &m_container.patientRepository();
    dependencies.services.images = &m_container.mmoRepository();
    dependencies.services.intake = &m_container.orderIntake();
    // Read once when the page opens; the page does not follow the flag.
    dependencies.processingRunning = m_container.processingService().isRunning();
    dependencies.reachability = &m_container.reachabilityService();
    dependencies.preferences = m_settingsPlatform.viewPreferences;
    auto *screen = new PatientsListScreen(std::move(dependencies), parent);
    QObject::connect(&m_container.processingErrorFeed(), &ProcessingErrorFeed::errorOccurred, screen,
                     &PatientsListScreen::showProcessingError);
    return screen;
}
