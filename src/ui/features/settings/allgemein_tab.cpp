/*
 * Stacks the product card, an optional switch for compact cards and the licences in one column,
 * and runs the update check behind the card's button. A click starts a coroutine that marks the
 * page as busy, awaits the updater and then puts an outcome bar under the card. A failed check is
 * only logged and adds no bar. `updateCheckFinished` ends the check in either case, provided the
 * page still exists.
 */
#include "ui/features/settings/allgemein_tab.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/auto_updater.h"
#include "ui/platform/url_opener.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/view_preferences.h"
#include "ui/features/settings/about_card.h"
#include "ui/features/settings/licenses_card.h"
#include "ui/features/settings/product_info.h"
#include "ui/features/settings/tab_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char *const UpToDateText = "Velmora ist auf dem neuesten Stand";
const char *const DownloadLabel = "Herunterladen";
const char *const CompactLabel = "Kompakte Ansicht";

QString availableText(const QString &version)
{
    return QStringLiteral("Version %1 verfügbar").arg(version);
}

} // namespace

// Without preferences the page has no row for the compact view.
AllgemeinTab::AllgemeinTab(const ProductInfo &product, AutoUpdater &updater, UrlOpener &urlOpener, BlockingIo io,
                           QWidget *parent)
    : AllgemeinTab(product, updater, urlOpener, std::move(io), nullptr, parent)
{
}

AllgemeinTab::AllgemeinTab(const ProductInfo &product, AutoUpdater &updater, UrlOpener &urlOpener, BlockingIo io,
                           ViewPreferences *preferences, QWidget *parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_urlOpener(urlOpener)
    , m_feedUrl(product.updateFeedUrl)
    , m_body(new TabColumn(this))
    , m_card(new AboutCard(product.version, product.makerUrl))
    , m_licenses(new LicensesCard(product.licensesFolder, std::move(io)))
{
    // The card has to stay first in the column, because the outcome bar is inserted at index 1.
    m_body->column()->addWidget(m_card);
    if (preferences)
        m_body->column()->addWidget(_buildCompactRow(*preferences));
    m_body->column()->addWidget(m_licenses);
    m_body->column()->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    // A click during a running check is dropped, so two checks started here cannot overlap.
    m_card->updateButton()->setAction([this] {
        if (!m_checking)
            _checkForUpdates();
    });
}

QWidget *AllgemeinTab::_buildCompactRow(ViewPreferences &preferences)
{
    auto *row = new QWidget;
    m_compact = new ToggleSwitch(row);
    auto *label = new QLabel(QString::fromUtf8(CompactLabel), row);
    label->setBuddy(m_compact);
    m_compact->setAccessibleName(label->text());
    // Set before the connection below, so that showing the stored value does not write it back.
    m_compact->setChecked(preferences.compactCards());
    // Stored per Windows user, at once: the orders page reads it when it opens.
    connect(m_compact, &ToggleSwitch::toggled, &preferences, &ViewPreferences::setCompactCards);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme().spacingSmall);
    layout->addWidget(m_compact);
    layout->addWidget(label);
    layout->addStretch();
    return row;
}

InfoBar *AllgemeinTab::outcomeBar() const
{
    return m_outcome;
}

// Runs up to the `co_await` within the click, so the busy flag is set before another click can
// arrive. After the wait the page may have been destroyed, and members are touched only once
// `self` has been tested.
QCoro::Task<> AllgemeinTab::_checkForUpdates()
{
    // Nobody awaits this task; the page may be gone when the feed answers.
    const QPointer<AllgemeinTab> self(this);
    _setChecking(true);
    // Stays empty when the check gives an error or throws, which later skips the bar.
    std::optional<UpdateCheck> found;
    try {
        m_updater.setFeedUrl(m_feedUrl);
        QCoro::Task<Result<UpdateCheck>> checking = m_updater.checkNow();
        const Result<UpdateCheck> result = co_await std::move(checking);
        if (result.isOk())
            found = result.value();
        else
            LogService::w(QStringLiteral("Update check failed"), result.error().toString());
    } catch (...) {
        // Catches everything because no caller awaits the task and could receive the exception. It
        // uses no member, as the page may already be gone here.
        LogService::w(QStringLiteral("Update check failed"), describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    self->_setChecking(false);
    if (found) {
        // Removes the bar of the previous check so that outcomes do not pile up. After a failed
        // check this is not reached and the earlier bar stays.
        delete self->m_outcome;
        if (found->updateAvailable) {
            self->m_outcome = new InfoBar(Theme::Severity::Information, availableText(found->latestVersion), QString(),
                                          true);
            // Without a download address the bar still names the new version but gets no button.
            if (!found->downloadUrl.isEmpty()) {
                // The address is copied into the action, because `found` ends with this coroutine
                // while the button can be pressed much later.
                self->m_outcome->setAction(QString::fromUtf8(DownloadLabel),
                                           [opener = &self->m_urlOpener, url = found->downloadUrl] { opener->open(url); });
            }
        } else {
            self->m_outcome = new InfoBar(Theme::Severity::Success, QString::fromUtf8(UpToDateText), QString(), true);
        }
        self->m_outcome->setObjectName(QStringLiteral("UpdateOutcome"));
        InfoBar *bar = self->m_outcome;
        // The bar is deleted later because it is still emitting this signal; hiding it makes it
        // vanish at once. With the bar as context, the connection ends together with it.
        connect(bar, &InfoBar::closeRequested, bar, [bar] {
            bar->hide();
            bar->deleteLater();
        });
        // Below the card.
        self->m_body->column()->insertWidget(1, bar);
    }
    Q_EMIT self->updateCheckFinished();
}

void AllgemeinTab::_setChecking(bool checking)
{
    // The flag blocks a second check, while the button's busy state is what the user sees; both
    // change together here.
    m_checking = checking;
    m_card->updateButton()->setBusy(checking);
}
